// ISO base media files and QuickTime movies (.mp4, .m4v, .mov, .3gp, .3g2; told by their content)
// as a ContainerFile: the box walk, the video track followed (the first whose handler is 'vide'
// with a sample entry of a converted codec), its samples from the sample tables or the
// fragments' run tables, and the aspect the movie declares besides the stream (TrackShape.h).
//
// The whole structure is checked before anything else: every box walked (at the top, in the
// movie box down to the sample entry, in every movie fragment) must lie within its parent and the
// file, and every sample of the track within the file; otherwise FindVideo answers kDamaged and
// the file is not converted.
#pragma once

#include <memory>

#include "core/container/ContainerFile.h"
#include "core/container/Walker.h"
#include "core/io/ByteSource.h"
#include "core/media/VideoCodec.h"

namespace quadrel::mp4 {

// The file behind `source` as an MP4 or QuickTime movie, when its first box is one such a file
// begins with; nullptr otherwise (or when a read failed: source.failed()).
std::unique_ptr<ContainerFile> OpenMp4File(ByteSource& source);

// Whether `head`, a file's first bytes, begins as such a file does (its first box's type), for
// a file whose first bytes might also pass for an MPEG start code (a first box of 256 to 511
// bytes begins 00 00 01).
bool BeginsAsMp4File(std::span<const uint8_t> head);

}  // namespace quadrel::mp4
