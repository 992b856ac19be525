#include "core/nal/SarField.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <vector>

#include "core/avc/NalUnit.h"
#include "core/avc/SequenceParameterSet.h"
#include "tests/support/AvcBuilder.h"

namespace quadrel::avc {
namespace {

using nal::AspectChange;
using nal::AspectRefusal;
using nal::PlanAspectChange;
using nal::SpsUnit;
using test::Bytes;
using test::SpsFields;

std::vector<uint32_t> EmulationPreventionIndexes(const Bytes& nal) {
  return nal::EmulationPreventionIndexes(nal, kNalHeaderBytes);
}

// A unit with its bytes at file positions from `first_position` on, one after another.
struct PlacedUnit {
  Bytes nal;
  std::vector<uint64_t> positions;
  SpsUnit unit() const { return {nal, positions}; }
};

PlacedUnit Place(const Bytes& nal, uint64_t first_position) {
  PlacedUnit placed{nal, std::vector<uint64_t>(nal.size())};
  std::iota(placed.positions.begin(), placed.positions.end(), first_position);
  return placed;
}

SpsReading Read(const PlacedUnit& placed) {
  auto reading = ReadSps(placed.unit());
  EXPECT_TRUE(reading.has_value());
  return reading ? reading.value() : SpsReading{};
}

// SPS fields whose field lengths before aspect_ratio_idc differ: picture order count type 0 or 2
// (four bits or three), and codes of one to eleven bits for the id and the frame number's length.
template <typename Wanted>
SpsFields FindSpec(SpsFields fields, Wanted wanted) {
  for (const uint32_t poc_type : {0u, 2u}) {
    for (uint32_t id = 0; id <= 31; ++id) {
      for (uint32_t log2 = 0; log2 <= 12; ++log2) {
        fields.pic_order_cnt_type = poc_type;
        fields.seq_parameter_set_id = id;
        fields.log2_max_frame_num_minus4 = log2;
        const auto sps = ParseSequenceParameterSet(test::SpsRbsp(fields));
        if (sps && wanted(sps.value(), test::SpsNal(fields))) {
          return fields;
        }
      }
    }
  }
  ADD_FAILURE() << "no layout fits";
  return fields;
}

// The fields with its aspect_ratio_idc at the given bit of a byte.
SpsFields SpecWithFieldAt(uint32_t offset, uint8_t aspect_ratio_idc) {
  SpsFields fields;
  fields.aspect_ratio_idc = aspect_ratio_idc;
  return test::WithAspectAt(fields, offset);
}

// The field's bits are found at every bit position of a byte and through emulation-prevention
// bytes before it; the change leaves the unit exactly as an encoder writes it with the new value.
TEST(SarField, ChangeTouchesTheFieldBitsOnly) {
  std::vector<SpsFields> variants;
  for (uint32_t offset = 0; offset < 8; ++offset) {
    variants.push_back(SpecWithFieldAt(offset, 3));
  }
  // 32768 x 32768: 22 zero bits between the two sizes' ones, escaped before the field.
  SpsFields large;
  large.pic_width_in_mbs_minus1 = 2047;
  large.pic_height_in_map_units_minus1 = 2047;
  variants.push_back(FindSpec(large, [](const SequenceParameterSet& sps, const Bytes& nal) {
    const std::vector<uint32_t> escapes = EmulationPreventionIndexes(nal);
    return !escapes.empty() && escapes.front() < sps.aspect_ratio_idc_bit / 8;
  }));

  std::set<uint64_t> offsets;
  bool escaped_before_field = false;
  for (const SpsFields& fields : variants) {
    const PlacedUnit placed = Place(test::SpsNal(fields), 7000);
    const SpsReading reading = Read(placed);
    ASSERT_GE(reading.field_bytes, 1u);
    offsets.insert(reading.sps.aspect_ratio_idc_bit % 8);
    const std::vector<uint32_t> escapes = EmulationPreventionIndexes(placed.nal);
    escaped_before_field |= !escapes.empty() && escapes.front() < reading.field[0].nal_index;
    for (const uint8_t target : std::vector<uint8_t>{0, 1, 5, 14, 16}) {
      SCOPED_TRACE(::testing::Message()
                   << "bit " << reading.sps.aspect_ratio_idc_bit << ", target " << int{target});
      const AspectChange change = PlanAspectChange(placed.unit(), reading, target);
      ASSERT_EQ(change.refusal, AspectRefusal::kNone);
      ASSERT_EQ(change.count, reading.field_bytes);
      Bytes changed = placed.nal;
      for (size_t k = 0; k < change.count; ++k) {
        EXPECT_EQ(change.bytes[k].position, 7000 + change.bytes[k].nal_index);
        EXPECT_EQ(change.bytes[k].value, placed.nal[change.bytes[k].nal_index]);
        EXPECT_EQ(change.new_values[k] & ~change.bytes[k].mask,
                  change.bytes[k].value & ~change.bytes[k].mask);
        changed[change.bytes[k].nal_index] = change.new_values[k];
      }
      SpsFields expected = fields;
      expected.aspect_ratio_idc = target;
      EXPECT_EQ(changed, test::SpsNal(expected));
    }
  }
  EXPECT_EQ(offsets.size(), 8u);
  EXPECT_TRUE(escaped_before_field);
}

// The libx264 SPS: aspect_ratio_idc 14 in one whole byte; and the field split over two bytes that
// lie in different transport packets, each byte with its own position and mask.
TEST(SarField, FieldBytesCarryTheirPositionsAndMasks) {
  const Bytes x264 = {0x67, 0x42, 0xc0, 0x28, 0xda, 0x01, 0x68, 0x08, 0x9f, 0x97, 0x0e, 0x10, 0x00,
                      0x00, 0x03, 0x00, 0x10, 0x00, 0x00, 0x03, 0x03, 0x20, 0xf1, 0x83, 0x2a};
  const SpsReading whole = Read(Place(x264, 1000));
  ASSERT_EQ(whole.field_bytes, 1u);
  EXPECT_EQ(whole.field[0].position, 1010u);
  EXPECT_EQ(whole.field[0].value, 0x0e);
  EXPECT_EQ(whole.field[0].mask, 0xFF);

  // Bit 59 of the RBSP: the low five bits of NAL byte 8 and the high three of byte 9, which lies
  // in the next packet.
  const SpsFields fields = SpecWithFieldAt(3, 14);
  PlacedUnit split = Place(test::SpsNal(fields), 500);
  for (size_t i = 9; i < split.positions.size(); ++i) {
    split.positions[i] = 188 * 10 + 4 + (i - 9);
  }
  const SpsReading reading = Read(split);
  ASSERT_EQ(reading.field_bytes, 2u);
  EXPECT_EQ(reading.field[0].position, 508u);
  EXPECT_EQ(reading.field[0].mask, 0x1F);
  EXPECT_EQ(reading.field[1].position, 1884u);
  EXPECT_EQ(reading.field[1].mask, 0xE0);
  // 14 = 00001 110: the first byte ends in 00001, the second begins 110.
  EXPECT_EQ(reading.field[0].value & 0x1F, 0x01);
  EXPECT_EQ(reading.field[1].value & 0xE0, 0xC0);
}

TEST(SarField, RefusesWhatCannotChangeInPlace) {
  SpsFields no_aspect;
  no_aspect.aspect_ratio_idc.reset();
  SpsFields no_vui;
  no_vui.vui_parameters_present_flag = false;
  SpsFields extended;
  extended.aspect_ratio_idc = kExtendedSar;
  extended.sar_width = 4;
  extended.sar_height = 3;
  SpsFields table;  // aspect_ratio_idc 1

  // An SPS as the standard has it never meets emulation prevention at its aspect field: the two
  // flags before it are ones, and a one follows it within eight bits. These units carry bytes
  // after the VUI that no encoder writes (no stop bit), so that zeros stand right after the field:
  // aspect_ratio_idc (whole byte) | eight zero flags | the bytes below.
  SpsFields needs_one = SpecWithFieldAt(0, 14);
  needs_one.after_vui = {0x00, 0x80};  // 0e 00 00 80: 00 00 00 after a change to 0
  SpsFields loses_one = SpecWithFieldAt(0, 0);
  loses_one.after_vui = {0x00, 0x02, 0x80};  // 00 00 03 00 02: the 03 would become data
  SpsFields keeps_one = SpecWithFieldAt(0, 14);
  keeps_one.after_vui = {0x00, 0x02, 0x80};  // 0e 00 00 03 02: still needed after 0e -> 05

  struct Case {
    const char* what;
    SpsFields fields;
    uint8_t target;
    AspectRefusal refusal;
  };
  const Case cases[] = {
      {"no aspect info", no_aspect, 14, AspectRefusal::kNoAspectInfo},
      {"no VUI", no_vui, 14, AspectRefusal::kNoAspectInfo},
      {"from Extended_SAR", extended, 1, AspectRefusal::kExtendedSarChange},
      {"to Extended_SAR", table, kExtendedSar, AspectRefusal::kExtendedSarChange},
      {"Extended_SAR kept", extended, kExtendedSar, AspectRefusal::kNone},
      {"needs one it lacks", needs_one, 0, AspectRefusal::kEmulationPrevention},
      {"needs none", needs_one, 1, AspectRefusal::kNone},
      {"loses one it needs", loses_one, 14, AspectRefusal::kEmulationPrevention},
      {"keeps one", keeps_one, 5, AspectRefusal::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PlacedUnit placed = Place(test::SpsNal(c.fields), 0);
    const SpsReading reading = Read(placed);
    const AspectChange change = PlanAspectChange(placed.unit(), reading, c.target);
    EXPECT_EQ(change.refusal, c.refusal);
    EXPECT_EQ(change.count, c.refusal == AspectRefusal::kNone ? reading.field_bytes : 0u);
    if (c.refusal == AspectRefusal::kNone) {
      Bytes changed = placed.nal;
      for (size_t k = 0; k < change.count; ++k) {
        changed[change.bytes[k].nal_index] = change.new_values[k];
      }
      SpsFields expected = c.fields;
      expected.aspect_ratio_idc = c.target;
      EXPECT_EQ(changed, test::SpsNal(expected));
    }
  }
}

}  // namespace
}  // namespace quadrel::avc
