// Builds Matroska files element by element for tests, so that a test shows the structure it
// feeds: elements with sizes of any length (or unknown), a video track, clusters of simple blocks
// and block groups, unlaced or laced each of the three ways.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace quadrel::test {

// An element: its ID's bytes as they stand (marker included), then its size in `size_bytes`
// bytes (0: the fewest that hold it; unknown: all value bits set), then `data`.
Bytes EbmlElement(uint32_t id, const Bytes& data, int size_bytes = 0, bool unknown = false);
// An unsigned integer element of `bytes` bytes (0: the fewest that hold it).
Bytes EbmlUnsigned(uint32_t id, uint64_t value, int bytes = 0);
Bytes EbmlString(uint32_t id, const std::string& text);

enum class Lacing : uint8_t { kNone = 0, kXiph = 1, kFixed = 2, kEbml = 3 };

// A block's data: track number, timestamp, flags, and for a laced block its lace header.
Bytes BlockData(uint64_t track, const std::vector<Bytes>& frames, Lacing lacing = Lacing::kNone);

struct MkvTrack {
  uint64_t number = 1;
  uint64_t type = 1;  // video
  std::string codec_id = "V_MPEG2";
  Bytes codec_private;
  uint64_t pixel_width = 720;
  uint64_t pixel_height = 576;
  std::optional<uint64_t> display_width;
  std::optional<uint64_t> display_height;
  std::optional<uint64_t> display_unit;
  int display_bytes = 0;  // the display elements' size (0: the fewest)
};

// A segment (of known size, or unknown) holding the EBML header's document type, Tracks with
// `tracks`, then `clusters` as they stand (EbmlElement(0x1F43B675, ...)).
Bytes BuildMkv(const std::vector<MkvTrack>& tracks, const std::vector<Bytes>& clusters,
               const std::string& doc_type = "matroska", bool unknown_segment = false);

}  // namespace quadrel::test
