#include "core/dvd/IfoLayout.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/DiscBuilder.h"

namespace quadrel::dvd {
namespace {

using test::Bytes;

TEST(IfoLayout, DecodesVideoAttributes) {
  // 0x4C = 01 00 11 00: MPEG-2, 525/60, 16:9, pan-scan and letterbox permitted.
  const VideoAttributes ntsc_wide = DecodeVideoAttributes(0x4C);
  EXPECT_EQ(ntsc_wide.mpeg_version, 1);
  EXPECT_EQ(ntsc_wide.video_format, 0);
  EXPECT_EQ(ntsc_wide.display_aspect_ratio, kDisplayAspect16x9);
  EXPECT_EQ(ntsc_wide.permitted_df, 0);
  // 0x13 = 00 01 00 11: MPEG-1, 625/50, 4:3, no display format.
  const VideoAttributes pal_mpeg1 = DecodeVideoAttributes(0x13);
  EXPECT_EQ(pal_mpeg1.mpeg_version, 0);
  EXPECT_EQ(pal_mpeg1.video_format, 1);
  EXPECT_EQ(pal_mpeg1.display_aspect_ratio, kDisplayAspect4x3);
  EXPECT_EQ(pal_mpeg1.permitted_df, 3);
}

TEST(IfoLayout, DisplayAspectChangesOnlyItsFieldBits) {
  struct Case {
    uint8_t before;
    uint8_t aspect;
    uint8_t after;
  };
  const Case cases[] = {
      {0x43, kDisplayAspect16x9, 0x4C},  // NTSC 4:3 -> 16:9, both display formats
      {0x4C, kDisplayAspect4x3, 0x43},   // and back
      {0x5C, kDisplayAspect4x3, 0x53},   // PAL
      {0x4D, kDisplayAspect16x9, 0x4C},  // 16:9 pan-scan only -> the authoring tools' 16:9
      {0x47, kDisplayAspect16x9, 0x4C},  // a reserved aspect (1)
      {0xF0, kDisplayAspect4x3, 0xF3},   // bits 7-4 are the disc's own, whatever they hold
      {0x30, kDisplayAspect16x9, 0x3C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.before} << " -> " << int{c.aspect});
    EXPECT_EQ(WithDisplayAspect(c.before, c.aspect), c.after);
    EXPECT_EQ(c.before & ~kIfoAspectBits, c.after & ~kIfoAspectBits);
  }
}

TEST(IfoLayout, ManagerGivesEachTitleSetsAttributePosition) {
  const Bytes manager = test::ManagerIfo({0x43, 0x4C, 0x43});
  const auto parsed = ParseManagerIfo(manager);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->title_set_count, 3);
  ASSERT_EQ(parsed->title_attribute_positions.size(), 3u);
  for (int number = 1; number <= 3; ++number) {
    EXPECT_EQ(parsed->title_attribute_positions[static_cast<size_t>(number - 1)],
              test::ManagerTitleAttributesPosition(number, 3));
  }
  EXPECT_EQ(manager[parsed->title_attribute_positions[1]], 0x4C);
}

void PutU32(Bytes& bytes, uint64_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + static_cast<uint64_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
  }
}

TEST(IfoLayout, DamagedManagerIsRefused) {
  constexpr uint64_t kTable = test::kFixtureTableSector * kIfoSectorBytes;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    IfoError error;
  };
  const Case cases[] = {
      {"one byte short of a sector", [](Bytes& b) { b.resize(kIfoSectorBytes - 1); },
       IfoError::kTooShort},
      {"a title set's identifier", [](Bytes& b) { b[11] = 'S'; }, IfoError::kWrongIdentifier},
      {"no table", [](Bytes& b) { PutU32(b, 0xD0, 0); }, IfoError::kTitleSetTable},
      {"table beyond the file", [](Bytes& b) { PutU32(b, 0xD0, 9); }, IfoError::kTitleSetTable},
      {"table's end beyond the file",
       [](Bytes& b) { PutU32(b, kTable + 4, static_cast<uint32_t>(b.size())); },
       IfoError::kTitleSetTable},
      {"entry among the offsets", [](Bytes& b) { PutU32(b, kTable + 8, 4); },
       IfoError::kTitleSetTable},
      {"entry past the table's end", [](Bytes& b) { PutU32(b, kTable + 12, 0x900); },
       IfoError::kTitleSetTable},
      {"two title sets, the table holds one more", [](Bytes& b) { b[0x3F] = 2; },
       IfoError::kTitleSetCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes manager = test::ManagerIfo({0x43, 0x4C, 0x43});
    c.damage(manager);
    const auto parsed = ParseManagerIfo(manager);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(IfoLayout, TitleSetFileIsChecked) {
  const Bytes good = test::TitleSetIfo(0x43);
  EXPECT_FALSE(CheckTitleSetIfo(good).has_value());
  EXPECT_EQ(CheckTitleSetIfo(test::ManagerIfo({0x43})), IfoError::kWrongIdentifier);
  EXPECT_EQ(CheckTitleSetIfo(std::span(good).first(kIfoSectorBytes - 1)), IfoError::kTooShort);
  EXPECT_EQ(CheckTitleSetIfo({}), IfoError::kTooShort);
}

}  // namespace
}  // namespace quadrel::dvd
