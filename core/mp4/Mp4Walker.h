// The walker of an MP4 or QuickTime movie: what the sample entry keeps of the stream, then the
// track's samples in decode order (FrameCutter: NAL units by their lengths, or the samples'
// bytes), one walk step per sample.
#pragma once

#include <memory>

#include "core/container/Container.h"
#include "core/container/Walker.h"
#include "core/io/ByteSource.h"
#include "core/media/VideoCodec.h"
#include "core/mp4/Movie.h"

namespace quadrel::mp4 {

// `movie` (with its video track) and `video` stay the caller's and outlive the walker.
std::unique_ptr<ContainerWalker> MakeMp4Walker(ByteSource& source, ContainerKind kind,
                                               const Movie& movie, const VideoStream& video);

}  // namespace quadrel::mp4
