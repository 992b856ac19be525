// The segment's video track, as its track entry describes it: its number (which the blocks name),
// its codec (the codec ID mapped to a CodecId), what it keeps of the stream beside its frames
// (CodecPrivate: a NAL unit codec's configuration record, MPEG video's sequence header), the
// picture and display sizes of its Video element, its frame duration, and whether its frames
// are encrypted or compressed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/container/FrameCutter.h"
#include "core/io/ByteSource.h"
#include "core/media/Codec.h"
#include "core/mkv/Ebml.h"

namespace quadrel::mkv {

// An unsigned integer element in place: where its data lies, how many bytes it has, its value.
struct UnsignedField {
  uint64_t position = 0;
  uint32_t size = 0;
  uint64_t value = 0;
};

struct TrackEntry {
  uint64_t number = 0;
  uint64_t type = 0;  // 1: video
  std::string codec_id;
  CodecId codec = CodecId::kNone;
  Span codec_private;
  uint64_t pixel_width = 0;
  uint64_t pixel_height = 0;
  std::optional<UnsignedField> display_width;
  std::optional<UnsignedField> display_height;
  uint64_t display_unit = 0;      // 0: pixels, 3: an aspect ratio, 4: unknown
  uint64_t default_duration = 0;  // ns per frame; 0 where not given
  bool encoded = false;           // its frames are encrypted or compressed (ContentEncodings)
};

// The codec a Matroska codec ID names ("V_MPEG4/ISO/AVC": kAvc); kNone for those Quadrel does not
// know.
CodecId CodecOfCodecId(const std::string& codec_id);

// Reads the track entry `element`. kDamaged (with `damage`) when an element within it runs past
// it; kReadFailed when a read failed; else kElement.
ElementRead ReadTrackEntry(ByteSource& source, const Element& element, TrackEntry& entry,
                           Damage& damage);

}  // namespace quadrel::mkv
