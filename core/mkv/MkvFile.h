// Matroska and WebM files (.mkv, .mk3d, .webm; told by their content) as a ContainerFile: the
// EBML walk, the video track followed (the first of type video whose codec is converted), its
// frames from block to block (BlockWalk), and the aspect the track declares besides the stream
// (its display size: DisplayWidth, DisplayHeight and DisplayUnit).
//
// The whole structure is checked before anything else: every element walked (at the top, in the
// segment's info and tracks, in every cluster and block group, and every laced block's sizes) must
// lie within its parent and the file; otherwise FindVideo answers kDamaged and the file is not
// converted. Only a recording cut short may end within its last cluster: its frames are converted
// up to where the file ends.
#pragma once

#include <memory>

#include "core/container/ContainerFile.h"
#include "core/io/ByteSource.h"

namespace quadrel::mkv {

// The file behind `source` as a Matroska or WebM file, when it begins with an EBML header; nullptr
// otherwise (or when a read failed: source.failed()).
std::unique_ptr<ContainerFile> OpenMkvFile(ByteSource& source);

}  // namespace quadrel::mkv
