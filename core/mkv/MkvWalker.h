// The walker of a Matroska file: what the video track keeps of the stream beside its frames
// (CodecPrivate), then the track's frames in file order (FrameCutter: NAL units by their lengths,
// or the frames' bytes), one walk step per block.
#pragma once

#include <memory>

#include "core/container/Walker.h"
#include "core/io/ByteSource.h"
#include "core/media/VideoCodec.h"
#include "core/mkv/Segment.h"

namespace quadrel::mkv {

// `head` (with its video track) and `video` stay the caller's and outlive the walker.
std::unique_ptr<ContainerWalker> MakeMkvWalker(ByteSource& source, const SegmentHead& head,
                                               const VideoStream& video);

}  // namespace quadrel::mkv
