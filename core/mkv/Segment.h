// A Matroska or WebM file's head: the EBML header (its document type), the first segment and what
// stands at its top before the first cluster: the segment's info (its time scale and duration) and
// its tracks, of which the video track to follow (the first of type video whose codec is converted
// and whose frames are neither encrypted nor compressed).
#pragma once

#include <cstdint>
#include <optional>

#include "core/io/ByteSource.h"
#include "core/media/Codec.h"
#include "core/mkv/Blocks.h"
#include "core/mkv/Ebml.h"
#include "core/mkv/Track.h"

namespace quadrel::mkv {

struct SegmentHead {
  SegmentBounds bounds;
  uint64_t timestamp_scale = 1000000;  // ns per tick
  double duration = 0;                 // in ticks; 0 where not given
  std::optional<TrackEntry> video;
  // Where there is none: the codec of the first other video track, and whether it was a
  // converted codec's whose frames are encrypted or compressed.
  CodecId other_codec = CodecId::kNone;
  bool other_encoded = false;
};

// Reads the file's head. kDamaged (with `damage`) when an element it walks runs past its parent or
// the file (only the segment, and its last cluster, may run past the file's end: a recording cut
// short); kEnd when the file holds no Matroska segment; kReadFailed when a read failed; else
// kElement.
ElementRead ReadSegmentHead(ByteSource& source, CodecSet converted, SegmentHead& head,
                            Damage& damage);

}  // namespace quadrel::mkv
