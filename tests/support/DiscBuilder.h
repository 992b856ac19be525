// Builds small DVD-Video folders byte by byte for tests: information files that carry just what
// a player and the conversion read (identifiers, the title set count, the title set attribute
// table, the video attributes), laid out as authoring tools lay them out, and title VOBs the
// test gives as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace quadrel::test {

// Video attributes byte 0: MPEG-2 (01), NTSC (00), then display_aspect_ratio and permitted_df.
inline constexpr uint8_t kAttributesNtsc4x3 = 0x43;   // 4:3, no display format permitted
inline constexpr uint8_t kAttributesNtsc16x9 = 0x4C;  // 16:9, pan-scan and letterbox
inline constexpr uint8_t kAttributesPal16x9 = 0x5C;
// The menus' attributes the builder writes: never changed by a conversion.
inline constexpr uint8_t kMenuAttributes = 0x41;

// Where the builder puts the manager's title set attribute table, and one entry's size in it.
inline constexpr uint64_t kFixtureTableSector = 1;
inline constexpr uint64_t kFixtureEntryBytes = 0x308;

// VIDEO_TS.IFO with one entry per title set, each entry's copy of the title attributes taking
// byte 0 from `title_attributes`.
Bytes ManagerIfo(const std::vector<uint8_t>& title_attributes);
// The file position of title set `number`'s copy of its title attributes in ManagerIfo's bytes.
uint64_t ManagerTitleAttributesPosition(int number, size_t title_set_count);

// VTS_nn_0.IFO with the title attributes' byte 0 `title_attributes` (at 0x200).
Bytes TitleSetIfo(uint8_t title_attributes);

struct FixtureTitleSet {
  uint8_t attributes = kAttributesNtsc4x3;
  std::vector<Bytes> title_vobs;  // VTS_nn_1.VOB, ...
  bool with_bup = true;
};

// Writes a disc into `folder` (created if missing): VIDEO_TS.IFO/.BUP and per title set its
// VTS_nn_0.IFO/.BUP and title VOBs.
void WriteFixtureDisc(const std::string& folder, const std::vector<FixtureTitleSet>& title_sets);

// A small program stream of DVD shape: 2048-byte packs, each a pack header and one video packet,
// with a sequence header of the given fields at the start of every `gop_packs`-th pack's payload.
Bytes DvdTitleStream(int width, int height, int aspect, int frame_rate, int packs,
                     int gop_packs = 4);

}  // namespace quadrel::test
