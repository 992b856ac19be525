// The engine on H.264 streams built bit by bit: which SPS change and how (only the bits of
// aspect_ratio_idc, in one byte or two, in a bare stream or spread over transport packets), what
// the backup file and the header list hold, what is refused before anything is created, and the
// restore.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/avc/SequenceParameterSet.h"
#include "core/undo/Restore.h"
#include "tests/support/AvcBuilder.h"
#include "tests/support/TsBuilder.h"
#include "tests/unit/core/EngineTestSupport.h"
#include "tests/unit/core/NalStreamBuilders.h"

namespace quadrel::test {
namespace {

// 1440 x 1080 (1088 coded, 8 rows cropped) at 25 Hz; aspect_ratio_idc from bit `offset` of a
// byte on.
SpsFields Hd(uint8_t aspect_ratio_idc, uint32_t offset = 0) {
  SpsFields fields = HdSpsFields(aspect_ratio_idc);
  fields.timing = SpsFields::Timing{1, 50};
  return WithAspectAt(fields, offset);
}

// An SPS of a stream, and whether the conversion changes it (it matches the first one's coded
// size and can take the target).
struct Sps {
  SpsFields fields;
  bool changes;
};

std::vector<SpsFields> Converted(const std::vector<Sps>& stream, std::optional<uint8_t> target) {
  std::vector<SpsFields> variants;
  for (const Sps& sps : stream) {
    variants.push_back(sps.fields);
    if (sps.changes && target) {
      variants.back().aspect_ratio_idc = *target;
    }
  }
  return variants;
}

// The SPS units of the stream.
std::vector<Bytes> Units(const std::vector<SpsFields>& variants) {
  std::vector<Bytes> units;
  for (const SpsFields& fields : variants) {
    units.push_back(SpsNal(fields));
  }
  return units;
}

Built AnnexBStream(const std::vector<SpsFields>& variants) {
  return test::AnnexBStream(AvcUnits(), Units(variants));
}

Built TransportStream(const std::vector<SpsFields>& variants, size_t filler_base,
                      TsFormat format = TsFormat::kTs188) {
  return test::TransportStream(AvcUnits(), Units(variants), filler_base, format);
}

// The backup file the conversion writes: each changed SPS's field bytes with their own former
// values and masks.
std::string BackupOf(const Built& built, const std::vector<Sps>& stream) {
  std::vector<SpsFields> variants;
  std::vector<bool> changes;
  for (const Sps& sps : stream) {
    variants.push_back(sps.fields);
    changes.push_back(sps.changes);
  }
  return test::BackupOf(AvcUnits(), built, Units(variants), changes);
}

using AvcEngine = EngineTest;

// The first SPS sets the coded size; every SPS of that size gets the target in its field bits
// (one whole byte, or parts of two), whatever value it had; others of another size stay, and so
// do those that cannot take it, which are counted. The backup file gives every byte its own
// former value and the field's bits in it; the restore puts the stream back.
TEST_F(AvcEngine, ChangesTheFieldOfEverySpsOfTheFirstOnesSize) {
  SpsFields other_size = Hd(14);
  other_size.pic_width_in_mbs_minus1 = 119;  // 1920 x 1080
  SpsFields no_aspect = Hd(14);
  no_aspect.aspect_ratio_idc.reset();
  SpsFields extended = Hd(avc::kExtendedSar);
  extended.sar_width = 4;
  extended.sar_height = 3;
  const std::vector<Sps> stream = {
      {Hd(14, 0), true},    // the field in one whole byte
      {Hd(14, 3), true},    // parts of two bytes
      {Hd(1, 7), true},     // another value: one bit in the first byte
      {other_size, false},  //
      {no_aspect, false},   // left, counted
      {extended, false},    // left, counted
      {Hd(14, 1), true},    //
  };
  struct Case {
    const char* what;
    Built before, expected;
  };
  std::vector<Case> cases = {{"bare stream", AnnexBStream(Converted(stream, std::nullopt)),
                              AnnexBStream(Converted(stream, 1))}};
  // The SPS start near the end of their first packet, so that they lie across two; at the first
  // filler length found, some SPS has its field's two bytes in two packets.
  const size_t split_filler = SplitFiller(AvcUnits(), Units(Converted(stream, std::nullopt)));
  ASSERT_NE(split_filler, 0u);
  for (const size_t filler : {split_filler, split_filler + 3}) {
    cases.push_back({"transport stream", TransportStream(Converted(stream, std::nullopt), filler),
                     TransportStream(Converted(stream, 1), filler)});
  }
  cases.push_back({"M2TS",
                   TransportStream(Converted(stream, std::nullopt), 150, TsFormat::kM2ts192),
                   TransportStream(Converted(stream, 1), 150, TsFormat::kM2ts192)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    video_path_ = dir_.File("clip.264");
    RemoveSideFiles();
    const Outcome out = Convert(c.before.bytes, 1);
    EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
    EXPECT_EQ(out.headers_left, 2u);
    EXPECT_EQ(out.headers_changed, 4u);  // the field across two bytes counts once
    EXPECT_EQ(FirstDifference(c.expected.bytes, out.video), "equal");
    ASSERT_EQ(out.backup, BackupOf(c.before, stream));

    // The same whatever the way the video is read (blocks, mapped windows, of any size).
    for (const ReadWay& way : kReadWays) {
      SCOPED_TRACE(Describe(way));
      RemoveSideFiles();
      window_size_ = way.window;
      const Outcome again = Convert(c.before.bytes, 1, 0, kDefaultHeaderSearchLimit, way.block);
      EXPECT_EQ(FirstDifference(c.expected.bytes, again.video), "equal");
      EXPECT_EQ(again.backup, out.backup);
      EXPECT_EQ(again.headers_left, out.headers_left);
      EXPECT_EQ(again.headers_changed, out.headers_changed);
    }
    window_size_ = kDefaultMapWindowSize;

    const RestoreResult restored = RestoreFile(video_path_);
    EXPECT_EQ(restored.status, RestoreStatus::kRestored);
    EXPECT_EQ(FirstDifference(c.before.bytes, ReadFile(video_path_)), "equal");
  }
}

// When the first SPS cannot take the target, nothing is created or changed; a later one that
// cannot is left as it is and counted. (The emulation-prevention cases carry bytes after the VUI
// that no encoder writes: see SarFieldTest.)
TEST_F(AvcEngine, AFirstSpsThatCannotTakeTheTargetRefusesTheFile) {
  SpsFields no_aspect = Hd(14);
  no_aspect.aspect_ratio_idc.reset();
  SpsFields no_vui = Hd(14);
  no_vui.vui_parameters_present_flag = false;
  no_vui.timing.reset();
  SpsFields extended = Hd(avc::kExtendedSar);
  extended.sar_width = 4;
  extended.sar_height = 3;
  SpsFields needs_escape = Hd(14, 0);  // 0e 00 00 80: a 0 target would make 00 00 00
  needs_escape.timing.reset();
  needs_escape.after_vui = {0x00, 0x80};
  struct Case {
    const char* what;
    SpsFields first;
    int target;
    int32_t rc;
  };
  const Case cases[] = {
      {"no aspect fields", no_aspect, 1, RC_NO_ASPECT_INFO},
      {"no VUI", no_vui, 1, RC_NO_ASPECT_INFO},
      {"Extended_SAR", extended, 1, RC_EXTENDED_SAR},
      {"emulation prevention", needs_escape, 0, RC_EMULATION_PREVENTION},
      {"a target beyond table E-1", Hd(14), 17, RC_TARGET_RANGE},
      {"a negative target", Hd(14), -1, RC_TARGET_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Built built = AnnexBStream({c.first, Hd(14), Hd(1, 3)});
    RemoveSideFiles();
    const Outcome out = Convert(built.bytes, c.target);
    EXPECT_EQ(out.rc, c.rc);
    EXPECT_EQ(FirstDifference(built.bytes, out.video), "equal");
    EXPECT_FALSE(out.backup.has_value());
    EXPECT_FALSE(FileExists(BackupPath() + ".tmp"));
  }

  // The same SPS later in the stream: left, counted; the others change.
  const std::vector<Sps> stream = {{Hd(14), true}, {needs_escape, false}, {Hd(14, 5), true}};
  const Built built = AnnexBStream(Converted(stream, std::nullopt));
  RemoveSideFiles();
  const Outcome out = Convert(built.bytes, 0);
  EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
  EXPECT_EQ(out.headers_left, 1u);
  EXPECT_EQ(FirstDifference(AnnexBStream(Converted(stream, 0)).bytes, out.video), "equal");
}

// -l lists every SPS of the first one's coded size with its field's position and value, and
// changes nothing.
TEST_F(AvcEngine, ListsTheParameterSets) {
  SpsFields no_aspect = Hd(14);
  no_aspect.aspect_ratio_idc.reset();
  SpsFields other_size = Hd(1);
  other_size.pic_height_in_map_units_minus1 = 44;  // 720 high
  const Built built = AnnexBStream({Hd(14), other_size, Hd(1, 3), no_aspect});
  const Outcome out = Convert(built.bytes, 1, FLAG_LIST_HEADERS);
  EXPECT_EQ(out.rc, RC_DONE);
  EXPECT_EQ(out.headers_changed, 3u);  // listed: those of the first one's size
  EXPECT_EQ(FirstDifference(built.bytes, out.video), "equal");
  EXPECT_FALSE(out.backup.has_value());
  const auto field = [&](size_t sps) {
    const Bytes nal = SpsNal(sps == 0 ? Hd(14) : Hd(1, 3));
    return avc::ReadSps({nal, built.sps_positions[sps], false})->field[0].position;
  };
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "%s sequence parameter set list\r\n"
                "%12llu %08llx  14 SAR 4:3(14)\r\n"
                "%12llu %08llx   1 SAR 1:1(1)\r\n"
                "%12llu %08llx   - no aspect_ratio_info\r\n",
                video_path_.c_str(), static_cast<unsigned long long>(field(0)),
                static_cast<unsigned long long>(field(0)),
                static_cast<unsigned long long>(field(2)),
                static_cast<unsigned long long>(field(2)),
                static_cast<unsigned long long>(built.sps_positions[3][0]),
                static_cast<unsigned long long>(built.sps_positions[3][0]));
  EXPECT_EQ(out.list, std::string(expected));
}

// Where packets of the video are lost, an SPS ends at the gap: its field changes when it lies
// before the gap, and the SPS is counted as left when the gap comes before its field.
TEST_F(AvcEngine, AnSpsCutByLostPacketsChangesOnlyWhereItsFieldWasRead) {
  const Bytes first = SpsNal(Hd(14));
  const Bytes second = SpsNal(Hd(14, 3));
  // The field bytes of a NAL unit whose byte 0 stands at `at`.
  const auto field_positions = [](const Bytes& nal, uint64_t at) {
    std::vector<uint64_t> positions(nal.size());
    for (size_t j = 0; j < nal.size(); ++j) {
      positions[j] = at + j;
    }
    const auto reading = avc::ReadSps({nal, positions, false});
    std::vector<uint64_t> field;
    for (size_t k = 0; k < reading->field_bytes; ++k) {
      field.push_back(reading->field[k].position);
    }
    return field;
  };
  TsBuilder ts;
  ts.Pat({{1, kNalPmtPid}}).Pmt(kNalPmtPid, 1, kNalVideoPid, {{0x1B, kNalVideoPid}});
  ts.Pes(kNalVideoPid, Concat({AnnexB({first}), AnnexB({SliceNal(300)})}));
  std::vector<uint64_t> expected = field_positions(first, ts.last_es_positions()[4]);
  // A PES packet whose SPS is cut right after its field, then one cut before its field (the
  // packets with the rest are lost).
  const size_t after_field = field_positions(second, 0).back() + 1;
  for (const size_t cut : {after_field, size_t{6}}) {
    const Bytes es = Concat({PesHeader(0xE0, 0),
                             Bytes(184 - 14 - 4 - cut, 0x11),
                             {0, 0, 0, 1},
                             Bytes(second.begin(), second.begin() + static_cast<long>(cut))});
    ts.Packet(kNalVideoPid, es, {.unit_start = true});
    if (cut == after_field) {
      const std::vector<uint64_t> field = field_positions(second, ts.last_payload() + 184 - cut);
      expected.insert(expected.end(), field.begin(), field.end());
    }
    ts.Packet(kNalVideoPid, SliceNal(183), {.counter = 9});  // a gap: the rest is lost
  }
  const Bytes before = ts.bytes();
  const Outcome out = Convert(before, 1);
  EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
  EXPECT_EQ(out.headers_left, 1u);  // the one cut before its field
  EXPECT_EQ(ChangedPositions(before, out.video), expected);
}

// A stop ends the walk where it is: an SPS whose end the walk did not reach stays as it is (the
// bare stream is polled once per MiB; the second SPS runs across the first MiB's end).
TEST_F(AvcEngine, AStopLeavesTheSpsItCutAsItIs) {
  const Bytes first = AnnexB({SpsNal(Hd(14)), SliceNal(1000)});
  const Bytes second = AnnexB({SpsNal(Hd(14, 3))});
  Bytes stream = first;
  // The second SPS's start code and its first twelve bytes (its field among them) in the first MiB.
  const Bytes filler = AnnexB({SliceNal(1048576 - first.size() - 5 - 4 - 12)});
  stream.insert(stream.end(), filler.begin(), filler.end());
  const size_t second_at = stream.size();
  stream.insert(stream.end(), second.begin(), second.end());
  const Bytes rest = AnnexB({SliceNal(5000)});
  stream.insert(stream.end(), rest.begin(), rest.end());
  ASSERT_EQ(second_at + 4 + 12, 1048576u);
  ASSERT_GT(second_at + second.size(), 1048576u);

  RecordingHooks hooks;
  hooks.StopAtAbortPoll(2);  // after the first MiB
  video_path_ = dir_.File("clip.264");
  const Outcome out =
      Convert(stream, 1, 0, kDefaultHeaderSearchLimit, kDefaultReadBlockSize, &hooks);
  EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
  const std::vector<uint64_t> changed = ChangedPositions(stream, out.video);
  ASSERT_EQ(changed.size(), 1u);  // the first SPS's whole field byte
  EXPECT_LT(changed[0], first.size());
}

}  // namespace
}  // namespace quadrel::test
