// Builds MP4 and QuickTime files box by box for tests, so that a test shows the structure it
// feeds: boxes of 32- or 64-bit size, tracks of H.264 (avc1, avc3 with their avcC), MPEG video or
// anything else, their samples placed by the movie box's tables (stsz, stsc, stco or co64) or by
// movie fragments (moof, traf, trun, with each way of giving a run's base), the pixel-aspect box,
// the track header's display size and QuickTime's apertures; and where each lies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestFiles.h"

namespace quadrel::test {

// `value` in `count` bytes, most significant first.
Bytes BigEndian(uint64_t value, int count);
// A box: 32-bit size, type, body; with `large`, size 1 and a 64-bit size after the type.
Bytes Mp4Box(const std::string& type, const Bytes& body, bool large = false);
// A full box: the body after a version byte and 24 bits of flags.
Bytes Mp4FullBox(const std::string& type, uint8_t version, uint32_t flags, const Bytes& body);
// An AVC configuration record (an avcC box's body) with these SPS and one PPS.
Bytes AvcRecord(const std::vector<Bytes>& sps, uint32_t length_size = 4);

struct Mp4Track {
  std::string handler = "vide";
  std::string entry = "avc1";  // the sample entry's type
  uint16_t width = 720;
  uint16_t height = 576;
  // Boxes within the sample entry, in this order: the configuration (avcC unless `entry` names
  // another box for it, empty: none), then `entry_boxes` as they stand (esds, sinf, ...).
  std::string configuration_box = "avcC";
  Bytes configuration;
  std::vector<Bytes> entry_boxes;
  std::optional<std::pair<uint32_t, uint32_t>> pasp;  // hSpacing, vSpacing
  // The track header's width and height (16.16); 0: the picture's.
  uint32_t display_width = 0;
  uint32_t display_height = 0;
  uint8_t header_version = 0;  // tkhd and mdhd: 1 for 64-bit times
  // QuickTime's apertures (16.16); none: no tapt box.
  std::optional<uint32_t> aperture_width;
  std::vector<Bytes> samples;
  uint32_t timescale = 25;       // the media's
  uint32_t sample_duration = 1;  // each sample's, in the media's time scale
};

// How the runs of a fragment find their data.
enum class FragmentBase {
  kMoof,      // default-base-is-moof, and a data offset in each run
  kExplicit,  // a base data offset in each track fragment header, no data offset
  kImplicit,  // neither: the first run has a data offset from the moof, the others follow on
};

struct Mp4Layout {
  std::string brand = "isom";  // the type box's major brand ("qt  ": a QuickTime movie)
  bool type_box = true;
  bool moov_first = false;
  bool co64 = false;
  bool stz2 = false;         // compact sizes of 16 bits
  bool large_mdat = false;   // a 64-bit size
  bool mdat_to_end = false;  // size 0
  size_t samples_per_chunk = 2;
  bool fragmented = false;  // the samples in fragments instead of the movie box's tables
  size_t samples_per_fragment = 3;
  FragmentBase fragment_base = FragmentBase::kMoof;
};

// Where a track's parts lie in the file built.
struct Mp4Places {
  uint64_t configuration = 0;  // the configuration's first byte (its box's body)
  std::vector<uint64_t> samples;
  uint64_t pasp = 0;            // hSpacing
  uint64_t display_width = 0;   // in the track header
  uint64_t clean_aperture = 0;  // the width of clef; prof's is 20 bytes on
};

struct Mp4File {
  Bytes bytes;
  std::vector<Mp4Places> tracks;
};

Mp4File BuildMp4(const std::vector<Mp4Track>& tracks, const Mp4Layout& layout = {});

}  // namespace quadrel::test
