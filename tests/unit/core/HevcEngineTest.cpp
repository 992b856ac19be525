// The engine on HEVC streams built bit by bit: every SPS of the first one's coded size gets the
// target in the bits of aspect_ratio_idc (one byte or two, bare or spread over transport packets),
// another layer's SPS is none of the stream's, the backup file holds each byte's own former value
// and bits, what cannot take the target is refused or left and counted, -l lists, the restore.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/hevc/NalUnit.h"
#include "core/undo/Restore.h"
#include "tests/support/HevcBuilder.h"
#include "tests/unit/core/EngineTestSupport.h"
#include "tests/unit/core/NalStreamBuilders.h"

namespace quadrel::test {
namespace {

// 1440 x 1080 (1088 coded, 4 rows of chroma cropped) at 25 Hz; aspect_ratio_idc from bit
// `offset` of a byte on.
HevcSpsFields Hd(uint8_t aspect_ratio_idc, uint32_t offset = 0) {
  HevcSpsFields fields;
  fields.pic_width_in_luma_samples = 1440;
  fields.pic_height_in_luma_samples = 1088;
  fields.conformance_window = HevcSpsFields::Window{0, 0, 0, 4};
  fields.aspect_ratio_idc = aspect_ratio_idc;
  return WithHevcAspectAt(fields, offset);
}

// An SPS unit of a stream, and whether the conversion changes it.
struct Sps {
  Bytes before;
  Bytes after;  // the same unit converted (or `before` where it is not)
  bool changes;
};

Sps Changed(const HevcSpsFields& fields, uint8_t target) {
  HevcSpsFields converted = fields;
  converted.aspect_ratio_idc = target;
  return {HevcSpsNal(fields), HevcSpsNal(converted), true};
}

Sps Kept(const Bytes& unit) {
  return {unit, unit, false};
}

std::vector<Bytes> Before(const std::vector<Sps>& stream) {
  std::vector<Bytes> units;
  for (const Sps& sps : stream) {
    units.push_back(sps.before);
  }
  return units;
}

std::vector<Bytes> After(const std::vector<Sps>& stream) {
  std::vector<Bytes> units;
  for (const Sps& sps : stream) {
    units.push_back(sps.after);
  }
  return units;
}

std::vector<bool> Changes(const std::vector<Sps>& stream) {
  std::vector<bool> changes;
  for (const Sps& sps : stream) {
    changes.push_back(sps.changes);
  }
  return changes;
}

using HevcEngine = EngineTest;

TEST_F(HevcEngine, ChangesTheFieldOfEverySpsOfTheFirstOnesSize) {
  HevcSpsFields other_size = Hd(14);
  other_size.pic_width_in_luma_samples = 1920;
  HevcSpsFields no_aspect = Hd(14);
  no_aspect.aspect_ratio_idc.reset();
  HevcSpsFields extended = Hd(nal::kExtendedSar);
  extended.sar_width = 4;
  extended.sar_height = 3;
  const std::vector<Sps> stream = {
      Changed(Hd(14, 0), 1),  // the field in one whole byte
      Changed(Hd(14, 4), 1),  // parts of two bytes, as x265 writes it
      Changed(Hd(1, 7), 1),   // another value: one bit in the first byte
      Kept(HevcSpsNal(other_size)),
      Kept(HevcNal(hevc::kNalTypeSps, HevcSpsRbsp(Hd(14)), 1)),  // another layer's: not counted
      Kept(HevcSpsNal(no_aspect)),                               // left, counted
      Kept(HevcSpsNal(extended)),                                // left, counted
      Changed(Hd(14, 1), 1),
  };
  const NalCodec codec = HevcUnits();
  struct Case {
    const char* what;
    Built before, expected;
  };
  std::vector<Case> cases = {
      {"bare stream", AnnexBStream(codec, Before(stream)), AnnexBStream(codec, After(stream))}};
  const size_t split_filler = SplitFiller(codec, Before(stream));
  ASSERT_NE(split_filler, 0u);
  for (const size_t filler : {split_filler, split_filler + 3}) {
    cases.push_back({"transport stream", TransportStream(codec, Before(stream), filler),
                     TransportStream(codec, After(stream), filler)});
  }
  cases.push_back({"M2TS", TransportStream(codec, Before(stream), 150, TsFormat::kM2ts192),
                   TransportStream(codec, After(stream), 150, TsFormat::kM2ts192)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    video_path_ = dir_.File("clip.265");
    RemoveSideFiles();
    const Outcome out = Convert(c.before.bytes, 1);
    EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
    EXPECT_EQ(out.headers_left, 2u);
    EXPECT_EQ(FirstDifference(c.expected.bytes, out.video), "equal");
    ASSERT_EQ(out.backup, BackupOf(codec, c.before, Before(stream), Changes(stream)));

    // The same whatever the way the video is read (blocks, mapped windows, of any size).
    for (const ReadWay& way : kReadWays) {
      SCOPED_TRACE(Describe(way));
      RemoveSideFiles();
      window_size_ = way.window;
      const Outcome again = Convert(c.before.bytes, 1, 0, kDefaultHeaderSearchLimit, way.block);
      EXPECT_EQ(FirstDifference(c.expected.bytes, again.video), "equal");
      EXPECT_EQ(again.backup, out.backup);
      EXPECT_EQ(again.headers_left, out.headers_left);
    }
    window_size_ = kDefaultMapWindowSize;

    const RestoreResult restored = RestoreFile(video_path_);
    EXPECT_EQ(restored.status, RestoreStatus::kRestored);
    EXPECT_EQ(FirstDifference(c.before.bytes, ReadFile(video_path_)), "equal");
  }
}

// When the first SPS cannot take the target, nothing is created or changed; -l lists every SPS
// of the first one's size and changes nothing.
TEST_F(HevcEngine, RefusesAFirstSpsThatCannotTakeTheTargetAndLists) {
  HevcSpsFields no_aspect = Hd(14);
  no_aspect.aspect_ratio_idc.reset();
  HevcSpsFields extended = Hd(nal::kExtendedSar);
  extended.sar_width = 4;
  extended.sar_height = 3;
  HevcSpsFields needs_escape = Hd(14, 0);  // 0e 00 00 80: a 0 target would make 00 00 00
  needs_escape.video_signal_type_present_flag = false;
  needs_escape.timing.reset();
  needs_escape.after_vui = {0x80};
  struct Case {
    const char* what;
    HevcSpsFields first;
    int target;
    int32_t rc;
  };
  const Case cases[] = {
      {"no aspect fields", no_aspect, 1, RC_NO_ASPECT_INFO},
      {"Extended_SAR", extended, 1, RC_EXTENDED_SAR},
      {"emulation prevention", needs_escape, 0, RC_EMULATION_PREVENTION},
      {"a target beyond table E-1", Hd(14), 17, RC_TARGET_RANGE},
  };
  const NalCodec codec = HevcUnits();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Built built = AnnexBStream(codec, {HevcSpsNal(c.first), HevcSpsNal(Hd(14))});
    RemoveSideFiles();
    const Outcome out = Convert(built.bytes, c.target);
    EXPECT_EQ(out.rc, c.rc);
    EXPECT_EQ(FirstDifference(built.bytes, out.video), "equal");
    EXPECT_FALSE(out.backup.has_value());
  }

  HevcSpsFields other_size = Hd(1);
  other_size.pic_height_in_luma_samples = 720;
  const std::vector<Bytes> units = {HevcSpsNal(Hd(14)), HevcSpsNal(other_size),
                                    HevcSpsNal(Hd(1, 4)), HevcSpsNal(no_aspect)};
  const Built built = AnnexBStream(codec, units);
  RemoveSideFiles();
  const Outcome out = Convert(built.bytes, 1, FLAG_LIST_HEADERS);
  EXPECT_EQ(out.rc, RC_DONE);
  EXPECT_EQ(FirstDifference(built.bytes, out.video), "equal");
  const auto field = [&](size_t i) {
    return static_cast<unsigned long long>(ReadBuiltSps(codec, built, units, i).field[0].position);
  };
  const auto unit_start = static_cast<unsigned long long>(built.sps_positions[3][0]);
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "%s sequence parameter set list\r\n"
                "%12llu %08llx  14 SAR 4:3(14)\r\n"
                "%12llu %08llx   1 SAR 1:1(1)\r\n"
                "%12llu %08llx   - no aspect_ratio_info\r\n",
                video_path_.c_str(), field(0), field(0), field(2), field(2), unit_start,
                unit_start);
  EXPECT_EQ(out.list, std::string(expected));
}

}  // namespace
}  // namespace quadrel::test
