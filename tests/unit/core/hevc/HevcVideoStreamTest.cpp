// HEVC as a codec: a bare stream told by its first unit, the aspect field's bytes and their
// change in place at every bit of a byte and beside emulation prevention, and the framings of a
// container that writes a length before each unit (the hvcC record first, then whole units).
#include "core/hevc/HevcVideoStream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "core/hevc/ConfigurationRecord.h"
#include "core/hevc/NalUnit.h"
#include "core/hevc/SequenceParameterSet.h"
#include "tests/support/HevcBuilder.h"

namespace quadrel::hevc {
namespace {

using test::Bytes;
using test::HevcSpsFields;

TEST(HevcVideoStream, BeginsAsHevcStream) {
  struct Case {
    const char* what;
    Bytes head;
    bool hevc;
  };
  const Case cases[] = {
      {"VPS", {0, 0, 0, 1, 0x40, 0x01, 0x0C}, true},
      {"SPS after a three-byte start code", {0, 0, 1, 0x42, 0x01, 0x01}, true},
      {"PPS", {0, 0, 0, 1, 0x44, 0x01, 0xC1}, true},
      {"access unit delimiter", {0, 0, 0, 1, 0x46, 0x01, 0x50}, true},
      {"prefix SEI", {0, 0, 0, 1, 0x4E, 0x01, 0x05}, true},
      {"access unit delimiter of sub-layer 2", {0, 0, 0, 1, 0x46, 0x03, 0x50}, true},
      {"VPS of sub-layer 2", {0, 0, 0, 1, 0x40, 0x03, 0x0C}, false},
      {"SPS of layer 1", {0, 0, 0, 1, 0x42, 0x09, 0x01}, false},
      {"temporal id plus 1 of 0", {0, 0, 0, 1, 0x46, 0x00, 0x50}, false},
      {"an IDR slice first", {0, 0, 0, 1, 0x26, 0x01, 0xAF}, false},
      {"forbidden bit", {0, 0, 0, 1, 0xC0, 0x01, 0x0C}, false},
      {"the header cut", {0, 0, 0, 1, 0x40}, false},
      // What H.264 streams begin with: their types and nal_ref_idc read as other HEVC types, or a
      // layer above 0.
      {"H.264 access unit delimiter", {0, 0, 0, 1, 0x09, 0xF0}, false},
      {"H.264 SPS", {0, 0, 0, 1, 0x67, 0x64, 0x00}, false},
      {"H.264 SPS, nal_ref_idc 1", {0, 0, 0, 1, 0x27, 0x42, 0x00}, false},
      {"H.264 SPS, nal_ref_idc 2", {0, 0, 0, 1, 0x47, 0x4D, 0x40}, false},
      {"H.264 SEI", {0, 0, 0, 1, 0x06, 0x05, 0xFF}, false},
      {"H.264 IDR slice", {0, 0, 0, 1, 0x65, 0x88, 0x84}, false},
      {"MPEG video", {0, 0, 1, 0xB3, 0x2D, 0x01}, false},
      {"MPEG pack", {0, 0, 1, 0xBA, 0x44, 0x00}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BeginsAsHevcStream(c.head), c.hevc);
  }
}

TEST(HevcVideoStream, ConfigurationRecordNamesItsSpsUnits) {
  HevcSpsFields other;
  other.sps_seq_parameter_set_id = 1;
  const Bytes sps = test::HevcSpsNal({});
  const Bytes second = test::HevcSpsNal(other);
  const Bytes record =
      test::HevcConfigurationRecord({test::HevcVps(), sps, second, test::HevcPps()}, 2);
  const nal::ConfigurationRecord read = ReadConfigurationRecord(record);
  EXPECT_EQ(read.unit_length_size, 2u);
  ASSERT_EQ(read.sps.size(), 2u);
  // After the fixed part and the VPS array (23 + 3 + 2 + VPS bytes), the SPS array's header.
  const size_t first = 23 + 3 + 2 + test::HevcVps().size() + 3 + 2;
  EXPECT_EQ(read.sps[0].offset, first);
  EXPECT_EQ(read.sps[0].size, sps.size());
  EXPECT_EQ(read.sps[1].offset, first + sps.size() + 2);
  EXPECT_EQ(Bytes(record.begin() + static_cast<long>(read.sps[1].offset),
                  record.begin() + static_cast<long>(read.sps[1].offset + read.sps[1].size)),
            second);

  for (const uint32_t size : {1u, 4u}) {
    EXPECT_EQ(ReadConfigurationRecord(test::HevcConfigurationRecord({sps}, size)).unit_length_size,
              size);
  }
  // Three-byte lengths are not of the format; a record without its fixed part is none.
  EXPECT_EQ(ReadConfigurationRecord(test::HevcConfigurationRecord({sps}, 3)).unit_length_size, 0u);
  EXPECT_EQ(ReadConfigurationRecord(Bytes(record.begin(), record.begin() + 22)).unit_length_size,
            0u);
  // A unit that runs past the record's end ends the reading: the whole ones before it stay.
  const Bytes cut(record.begin(), record.end() - static_cast<long>(test::HevcPps().size() / 2));
  EXPECT_EQ(ReadConfigurationRecord(cut).sps.size(), 2u);
  const Bytes in_second(record.begin(), record.begin() + static_cast<long>(read.sps[1].offset + 3));
  EXPECT_EQ(ReadConfigurationRecord(in_second).sps.size(), 1u);
}

// A unit with its bytes at file positions from `first` on, one after another.
struct PlacedUnit {
  Bytes nal;
  std::vector<uint64_t> positions;
  nal::SpsUnit unit() const { return {nal, positions, false}; }
};

PlacedUnit Place(const Bytes& nal, uint64_t first) {
  PlacedUnit placed{nal, std::vector<uint64_t>(nal.size())};
  std::iota(placed.positions.begin(), placed.positions.end(), first);
  return placed;
}

// The field's bits are found at every bit position of a byte; the change leaves the unit exactly
// as the builder writes it with the new value. Beside emulation prevention (bytes after the VUI
// that no encoder writes put zeros right after the field), a change that would need another
// emulation-prevention byte, or make one needless, is refused.
TEST(HevcVideoStream, TheAspectFieldChangesInPlace) {
  for (uint32_t offset = 0; offset < 8; ++offset) {
    HevcSpsFields fields = test::WithHevcAspectAt({}, offset);
    fields.aspect_ratio_idc = 3;
    const PlacedUnit placed = Place(test::HevcSpsNal(fields), 5000);
    const auto reading = ReadSps(placed.unit());
    ASSERT_TRUE(reading.has_value());
    ASSERT_EQ(reading->field_bytes, offset == 0 ? 1u : 2u);
    for (const uint8_t target : std::vector<uint8_t>{0, 1, 5, 14, 16}) {
      SCOPED_TRACE(::testing::Message() << "offset " << offset << ", target " << int{target});
      const nal::AspectChange change =
          nal::PlanAspectChange(placed.unit(), reading.value(), target);
      ASSERT_EQ(change.refusal, nal::AspectRefusal::kNone);
      Bytes changed = placed.nal;
      for (size_t k = 0; k < change.count; ++k) {
        EXPECT_EQ(change.bytes[k].position, 5000 + change.bytes[k].nal_index);
        changed[change.bytes[k].nal_index] = change.new_values[k];
      }
      HevcSpsFields expected = fields;
      expected.aspect_ratio_idc = target;
      EXPECT_EQ(changed, test::HevcSpsNal(expected));
    }
  }

  struct Case {
    const char* what;
    uint8_t idc;
    Bytes after_vui;
    uint8_t target;
    nal::AspectRefusal refusal;
    Bytes from_field;
  };
  using nal::AspectRefusal;
  // aspect_ratio_idc (a whole byte) | the VUI's nine flags after it, each 0, to the end of the
  // next byte | the bytes after the VUI.
  const Case cases[] = {
      {"needs one it lacks",
       14,
       {0x80},
       0,
       AspectRefusal::kEmulationPrevention,
       {0x0E, 0x00, 0x00, 0x80}},
      {"needs none", 14, {0x80}, 1, AspectRefusal::kNone, {0x0E, 0x00, 0x00, 0x80}},
      {"loses one it needs",
       0,
       {0x02, 0x80},
       14,
       AspectRefusal::kEmulationPrevention,
       {0x00, 0x00, 0x03, 0x00, 0x02, 0x80}},
      {"keeps one",
       14,
       {0x02, 0x80},
       5,
       AspectRefusal::kNone,
       {0x0E, 0x00, 0x00, 0x03, 0x02, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HevcSpsFields fields = test::WithHevcAspectAt({}, 0);
    fields.aspect_ratio_idc = c.idc;
    fields.video_signal_type_present_flag = false;
    fields.timing.reset();
    fields.after_vui = c.after_vui;
    const PlacedUnit placed = Place(test::HevcSpsNal(fields), 0);
    const auto reading = ReadSps(placed.unit());
    ASSERT_TRUE(reading.has_value());
    const nal::AspectChange change =
        nal::PlanAspectChange(placed.unit(), reading.value(), c.target);
    EXPECT_EQ(change.refusal, c.refusal);
    // The unit from its field on, as the comments above have it.
    EXPECT_EQ(Bytes(placed.nal.begin() + reading->field[0].nal_index, placed.nal.end()),
              c.from_field);
  }
}

class Sites final : public SiteSink {
public:
  bool OnSite(const AspectSite& site) override {
    sites.push_back(site);
    return true;
  }
  std::vector<AspectSite> sites;
};

class NoLookBack final : public LookBack {
public:
  size_t CopyAside(uint64_t, uint8_t*, size_t) override { return 0; }
};

PayloadPiece Piece(const Bytes& bytes, uint64_t position, PieceFraming framing) {
  return {bytes, position, position, std::nullopt, framing};
}

// A container that writes a length before each unit: the record's SPS is the start and is
// changed where it lies in the record; the SPS the samples carry whole are changed too, other
// units and another layer's SPS are passed over.
TEST(HevcVideoStream, ReadsTheConfigurationRecordAndWholeUnits) {
  HevcSpsFields fields;
  fields.pic_width_in_luma_samples = 1440;
  fields.pic_height_in_luma_samples = 1088;
  fields.conformance_window = HevcSpsFields::Window{0, 0, 0, 4};
  fields.aspect_ratio_idc = 14;
  const Bytes sps = test::HevcSpsNal(fields);
  const Bytes record = test::HevcConfigurationRecord({test::HevcVps(), sps, test::HevcPps()}, 4);
  const uint64_t record_at = 1000;
  const uint64_t sample_at = 9000;
  const Bytes layer_sps = test::HevcNal(kNalTypeSps, test::HevcSpsRbsp(fields), 1);
  const Bytes slice = test::HevcSliceNal(100);

  const auto stream = MakeHevcVideoStream();
  EXPECT_EQ(stream->unit_length_size(), 0u);
  EXPECT_TRUE(stream->FeedHead(Piece(slice, 500, PieceFraming::kUnit)));
  EXPECT_FALSE(stream->FeedHead(Piece(record, record_at, PieceFraming::kConfiguration)));
  ASSERT_TRUE(stream->has_start());
  EXPECT_EQ(stream->unit_length_size(), 4u);
  const VideoDescription video = stream->Describe();
  EXPECT_EQ(video.codec, CodecId::kHevc);
  EXPECT_EQ(video.version_text, "HEVC");
  EXPECT_EQ(video.codec_text, "HEVC");
  EXPECT_EQ(video.scheme, AspectScheme::kTableE1);
  EXPECT_EQ(video.width, 1440u);
  EXPECT_EQ(video.height, 1080u);
  EXPECT_EQ(video.frame_rate, "25");
  EXPECT_EQ(video.current_aspect, 14);
  EXPECT_EQ(video.automatic.code, 1);

  EXPECT_TRUE(stream->WantsUnit(Bytes{0x42, 0x01}));
  EXPECT_TRUE(stream->WantsUnit(Bytes{0x42, 0x09}));  // another layer's: read, then passed over
  EXPECT_FALSE(stream->WantsUnit(Bytes{0x40, 0x01}));
  EXPECT_FALSE(stream->WantsUnit(Bytes{0x26, 0x01}));
  EXPECT_FALSE(stream->WantsUnit(Bytes{0x42}));

  NoLookBack look_back;
  ASSERT_EQ(stream->Begin({1, false, std::nullopt}, look_back), StartRefusal::kNone);
  Sites sink;
  EXPECT_TRUE(stream->Feed(Piece(record, record_at, PieceFraming::kConfiguration), sink));
  EXPECT_TRUE(stream->Feed(Piece(slice, sample_at - 200, PieceFraming::kUnit), sink));
  EXPECT_TRUE(stream->Feed(Piece(sps, sample_at, PieceFraming::kUnit), sink));
  EXPECT_TRUE(stream->Feed(Piece(layer_sps, sample_at + 500, PieceFraming::kUnit), sink));
  EXPECT_TRUE(stream->End(sink));
  ASSERT_EQ(sink.sites.size(), 2u);

  const auto reading = ReadSps(Place(sps, 0).unit());
  ASSERT_TRUE(reading.has_value());
  const nal::AspectChange change = nal::PlanAspectChange(Place(sps, 0).unit(), reading.value(), 1);
  const size_t sps_in_record = ReadConfigurationRecord(record).sps.at(0).offset;
  const uint64_t bases[2] = {record_at + sps_in_record, sample_at};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const AspectSite& site = sink.sites[i];
    EXPECT_EQ(site.kind, AspectSite::Kind::kChange);
    ASSERT_EQ(site.change_count, change.count);
    for (size_t k = 0; k < change.count; ++k) {
      EXPECT_EQ(site.changes[k].position, bases[i] + change.bytes[k].nal_index);
      EXPECT_EQ(site.changes[k].former, change.bytes[k].value);
      EXPECT_EQ(site.changes[k].value, change.new_values[k]);
      EXPECT_EQ(site.changes[k].mask, change.bytes[k].mask);
    }
  }
}

}  // namespace
}  // namespace quadrel::hevc
