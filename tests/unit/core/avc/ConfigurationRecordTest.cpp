// H.264 as containers that write a length before each NAL unit carry it: the configuration record
// read (its length size, its SPS), and the stream fed the record and whole units: it takes its
// start from the record, wants the SPS units only, and changes the SPS of both where they lie.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/avc/AvcVideoStream.h"
#include "core/avc/ConfigurationRecord.h"
#include "core/avc/SequenceParameterSet.h"
#include "tests/support/AvcBuilder.h"
#include "tests/support/Mp4Builder.h"

namespace quadrel::test {
namespace {

SpsFields Hd(uint8_t aspect_ratio_idc, uint32_t offset) {
  return WithAspectAt(HdSpsFields(aspect_ratio_idc), offset);
}

TEST(AvcConfigurationRecord, ReadsTheLengthSizeAndTheParameterSets) {
  const Bytes first = SpsNal(Hd(14, 0));
  const Bytes second = SpsNal(Hd(14, 5));
  for (const uint32_t length_size : {1u, 2u, 4u}) {
    SCOPED_TRACE(length_size);
    const nal::ConfigurationRecord record =
        avc::ReadConfigurationRecord(AvcRecord({first, second}, length_size));
    EXPECT_EQ(record.unit_length_size, length_size);
    ASSERT_EQ(record.sps.size(), 2u);
    EXPECT_EQ(record.sps[0].offset, 8u);  // six fixed bytes, a length
    EXPECT_EQ(record.sps[0].size, first.size());
    EXPECT_EQ(record.sps[1].offset, 8 + first.size() + 2);
  }
  const auto none = [](const Bytes& bytes) {
    const nal::ConfigurationRecord record = avc::ReadConfigurationRecord(bytes);
    return record.unit_length_size == 0 && record.sps.empty();
  };
  Bytes record = AvcRecord({first, second});
  EXPECT_TRUE(none(Bytes(record.begin(), record.begin() + 5)));
  record[0] = 0;  // configurationVersion
  EXPECT_TRUE(none(record));
  record[0] = 1;
  record[4] = 0xFE;  // lengthSizeMinusOne 2: no such length
  EXPECT_TRUE(none(record));
  // A record cut in its second SPS has the first alone.
  record = AvcRecord({first, second});
  record.resize(8 + first.size() + 2 + 3);
  EXPECT_EQ(avc::ReadConfigurationRecord(record).sps.size(), 1u);
}

// The changes a scan reports, applied to the bytes fed from `position` on.
class Collect final : public SiteSink, public LookBack {
public:
  bool OnSite(const AspectSite& site) override {
    for (size_t k = 0; k < site.change_count; ++k) {
      changes.push_back(site.changes[k]);
    }
    ++sites;
    return true;
  }
  size_t CopyAside(uint64_t, uint8_t*, size_t) override { return 0; }
  std::vector<FieldChange> changes;
  size_t sites = 0;
};

int AspectOf(Bytes nal, uint64_t position, const std::vector<FieldChange>& changes) {
  for (const FieldChange& change : changes) {
    if (change.position >= position && change.position < position + nal.size()) {
      nal[change.position - position] = change.value;
    }
  }
  const std::vector<uint64_t> positions(nal.size(), 0);
  const auto reading = avc::ReadSps({nal, positions, false});
  return reading ? reading->sps.aspect_ratio_idc : -1;
}

TEST(AvcVideoStream, TakesTheUnitsAContainerCut) {
  const Bytes in_record = SpsNal(Hd(14, 3));
  const Bytes in_sample = SpsNal(Hd(14, 6));
  const Bytes record = AvcRecord({in_record}, 2);
  const auto stream = avc::MakeAvcVideoStream();
  EXPECT_EQ(stream->unit_length_size(), 0u);
  constexpr uint64_t kRecordAt = 1000;
  constexpr uint64_t kUnitAt = 5000;
  const PayloadPiece record_piece{record, kRecordAt, kRecordAt, std::nullopt,
                                  PieceFraming::kConfiguration};
  EXPECT_FALSE(stream->FeedHead(record_piece));  // the start is in the record
  ASSERT_TRUE(stream->has_start());
  EXPECT_EQ(stream->unit_length_size(), 2u);
  EXPECT_EQ(stream->Describe().current_aspect, 14);
  EXPECT_EQ(stream->SampleAspectOf(14), (Ratio{4, 3}));
  EXPECT_EQ(stream->SampleAspectOf(0), Ratio{});
  // Shown 4:3 by a container (square samples), it goes to 16:9.
  EXPECT_EQ(stream->AutomaticFor({1, 1}).code, 14);
  EXPECT_EQ(stream->AutomaticFor({4, 3}).code, 1);

  const Bytes slice = SliceNal(80, 1);
  EXPECT_TRUE(stream->WantsUnit(std::span<const uint8_t>(in_sample.data(), 2)));
  EXPECT_FALSE(stream->WantsUnit(std::span<const uint8_t>(slice.data(), 2)));
  const uint8_t forbidden[] = {0xE7, 0x00};  // forbidden_zero_bit set
  EXPECT_FALSE(stream->WantsUnit(forbidden));

  Collect collect;
  ASSERT_EQ(stream->Begin({1, false, std::nullopt}, collect), StartRefusal::kNone);
  EXPECT_TRUE(stream->Feed(record_piece, collect));
  EXPECT_TRUE(
      stream->Feed({in_sample, kUnitAt, kUnitAt, std::nullopt, PieceFraming::kUnit}, collect));
  EXPECT_TRUE(stream->Feed({slice, kUnitAt + 100, kUnitAt + 100, std::nullopt, PieceFraming::kUnit},
                           collect));
  EXPECT_TRUE(stream->End(collect));
  EXPECT_EQ(collect.sites, 2u);
  EXPECT_EQ(AspectOf(in_record, kRecordAt + 8, collect.changes), 1);
  EXPECT_EQ(AspectOf(in_sample, kUnitAt, collect.changes), 1);
}

}  // namespace
}  // namespace quadrel::test
