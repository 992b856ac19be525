#include "core/avc/SequenceParameterSet.h"

#include <gtest/gtest.h>

#include "core/avc/NalUnit.h"
#include "core/nal/NalUnit.h"
#include "tests/support/AvcBuilder.h"

namespace quadrel::avc {
namespace {

using test::Bytes;
using test::SpsFields;

// The SPS libx264 writes for 1440 x 1080 at 25 Hz with a 4:3 sample aspect (Constrained
// Baseline), as it stands in the stream: header 67, then the RBSP with two emulation-prevention
// bytes (after 10 00 00 and 10 00 00). Bits 72-79 of the RBSP are aspect_ratio_idc 14:
//   42 c0 28 | 1 1 011 010 0 0000001011010 0000001000100 1 1 1 1 1 1 00101 1 1 | 00001110 | ...
//   profile, flags, level | id, log2_frame_num, poc type 2, refs 1, gaps, width 89, height 67,
//   frame_mbs_only, direct_8x8, cropping: 0 0 0 4, vui, aspect info | 14 | timing 1/50 ...
const Bytes kX264Sps = {0x67, 0x42, 0xc0, 0x28, 0xda, 0x01, 0x68, 0x08, 0x9f,
                        0x97, 0x0e, 0x10, 0x00, 0x00, 0x03, 0x00, 0x10, 0x00,
                        0x00, 0x03, 0x03, 0x20, 0xf1, 0x83, 0x2a};

SequenceParameterSet Parse(const Bytes& rbsp) {
  auto sps = ParseSequenceParameterSet(rbsp);
  EXPECT_TRUE(sps.has_value());
  return sps ? sps.value() : SequenceParameterSet{};
}

TEST(SequenceParameterSet, ReadsWhatAnEncoderWrote) {
  const SequenceParameterSet sps = Parse(nal::ExtractRbsp(kX264Sps, kNalHeaderBytes).bytes);
  EXPECT_EQ(sps.profile_idc, 66);
  EXPECT_EQ(sps.level_idc, 40);
  EXPECT_EQ(sps.pic_order_cnt_type, 2u);
  EXPECT_EQ(CodedSize(sps), (PictureSize{1440, 1088}));
  EXPECT_EQ(CroppedSize(sps), (PictureSize{1440, 1080}));
  EXPECT_TRUE(sps.aspect_ratio_info_present_flag);
  EXPECT_EQ(sps.aspect_ratio_idc, 14);
  EXPECT_EQ(sps.aspect_ratio_idc_bit, 72u);
  ASSERT_TRUE(sps.frame_rate.has_value());
  EXPECT_EQ(sps.frame_rate->fps(), 25.0);
  EXPECT_FALSE(sps.bit_rate.has_value());
}

// The fields before the VUI that depend on the profile: a High-profile SPS with scaling lists
// (4x4 and 8x8, one that ends early with a zero scale), and the ones of other profiles.
TEST(SequenceParameterSet, ReadsPastTheProfileDependentFields) {
  SpsFields high;
  high.profile_idc = 100;
  high.scaling_lists.resize(8);
  high.scaling_lists[0] = std::vector<int32_t>(16, 1);
  high.scaling_lists[3] = {-8};  // next scale 0 at once: the default list, one delta only
  high.scaling_lists[6] = std::vector<int32_t>(64, -3);
  high.aspect_ratio_idc = 3;

  SpsFields four_four_four = high;
  four_four_four.profile_idc = 244;
  four_four_four.chroma_format_idc = 3;
  four_four_four.separate_colour_plane_flag = true;
  four_four_four.bit_depth_luma_minus8 = 2;
  four_four_four.scaling_lists.resize(12);
  four_four_four.scaling_lists[11] = std::vector<int32_t>(64, 127);

  SpsFields poc_cycle;
  poc_cycle.pic_order_cnt_type = 1;
  poc_cycle.offset_for_ref_frame = {-1, 2, 300000};
  poc_cycle.aspect_ratio_idc = 5;

  for (const SpsFields* fields : {&high, &four_four_four, &poc_cycle}) {
    const SequenceParameterSet sps = Parse(test::SpsRbsp(*fields));
    EXPECT_EQ(sps.aspect_ratio_idc, *fields->aspect_ratio_idc);
    EXPECT_EQ(CodedSize(sps), (PictureSize{720, 480}));
  }
}

// Cropping counts in chroma samples, and in frame rows of two fields where frames are coded as
// fields.
TEST(SequenceParameterSet, CroppedSizeFollowsChromaFormatAndFieldCoding) {
  struct Case {
    const char* what;
    uint8_t profile_idc;
    uint32_t chroma_format_idc;
    bool frame_mbs_only_flag;
    SpsFields::Crop crop;
    PictureSize coded, cropped;
  };
  const Case cases[] = {
      {"4:2:0 frames", 77, 1, true, {0, 0, 0, 4}, {1920, 1088}, {1920, 1080}},
      {"4:2:0 fields", 77, 1, false, {0, 0, 0, 2}, {1920, 2176}, {1920, 2168}},
      {"4:2:2", 122, 2, true, {8, 8, 0, 8}, {1920, 1088}, {1888, 1080}},
      {"4:4:4", 244, 3, true, {1, 2, 3, 4}, {1920, 1088}, {1917, 1081}},
      {"monochrome", 100, 0, true, {1, 0, 0, 8}, {1920, 1088}, {1919, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpsFields fields;
    fields.profile_idc = c.profile_idc;
    fields.chroma_format_idc = c.chroma_format_idc;
    fields.frame_mbs_only_flag = c.frame_mbs_only_flag;
    fields.pic_width_in_mbs_minus1 = 119;
    fields.pic_height_in_map_units_minus1 = 67;
    fields.crop = c.crop;
    const SequenceParameterSet sps = Parse(test::SpsRbsp(fields));
    EXPECT_EQ(CodedSize(sps), c.coded);
    EXPECT_EQ(CroppedSize(sps), c.cropped);
  }
}

TEST(SequenceParameterSet, AspectFieldsTimingAndBitRate) {
  SpsFields extended;
  extended.aspect_ratio_idc = kExtendedSar;
  extended.sar_width = 185;
  extended.sar_height = 100;
  extended.timing = SpsFields::Timing{1001, 60000};
  extended.nal_hrd = SpsFields::Hrd{2, {1000, 4999}};
  const SequenceParameterSet sps = Parse(test::SpsRbsp(extended));
  EXPECT_EQ(sps.aspect_ratio_idc, 255);
  EXPECT_EQ(sps.sar_width, 185);
  EXPECT_EQ(sps.sar_height, 100);
  ASSERT_TRUE(sps.frame_rate.has_value());
  EXPECT_NEAR(sps.frame_rate->fps(), 29.97, 0.001);
  ASSERT_TRUE(sps.bit_rate.has_value());
  EXPECT_EQ(*sps.bit_rate, 5000u * 256);  // the highest rate: (4999 + 1) * 2^(6 + 2)

  SpsFields no_aspect;
  no_aspect.aspect_ratio_idc.reset();
  EXPECT_FALSE(Parse(test::SpsRbsp(no_aspect)).aspect_ratio_info_present_flag);
  SpsFields no_vui;
  no_vui.vui_parameters_present_flag = false;
  const SequenceParameterSet bare = Parse(test::SpsRbsp(no_vui));
  EXPECT_FALSE(bare.aspect_ratio_info_present_flag);
  EXPECT_FALSE(bare.frame_rate.has_value());
}

// What the conversion needs must read; what follows may be cut off or out of range.
TEST(SequenceParameterSet, RefusesWhatCannotBeAnSps) {
  SpsFields timed;
  timed.timing = SpsFields::Timing{};
  const Bytes whole = test::SpsRbsp(timed);
  const uint64_t field_end = Parse(whole).aspect_ratio_idc_bit + 8;
  // Cut right after aspect_ratio_idc: the SPS reads, its timing is unknown.
  const auto cut_after = ParseSequenceParameterSet(
      Bytes(whole.begin(), whole.begin() + static_cast<long>((field_end + 7) / 8)));
  ASSERT_TRUE(cut_after.has_value());
  EXPECT_EQ(cut_after->aspect_ratio_idc, 1);
  EXPECT_FALSE(cut_after->frame_rate.has_value());
  const auto cut_before = ParseSequenceParameterSet(
      Bytes(whole.begin(), whole.begin() + static_cast<long>((field_end - 1) / 8)));
  ASSERT_FALSE(cut_before.has_value());
  EXPECT_EQ(cut_before.error(), SpsError::kTruncated);

  struct Case {
    const char* what;
    SpsFields fields;
  };
  std::vector<Case> cases(4);
  cases[0] = {"sps id 32", {}};
  cases[0].fields.seq_parameter_set_id = 32;
  cases[1] = {"cropped to nothing", {}};
  cases[1].fields.crop = SpsFields::Crop{0, 0, 120, 120};
  cases[2] = {"scale delta out of range", {}};
  cases[2].fields.profile_idc = 100;
  cases[2].fields.scaling_lists = {{200}, {}, {}, {}, {}, {}, {}, {}};
  cases[3] = {"too wide", {}};
  cases[3].fields.pic_width_in_mbs_minus1 = 4096;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto sps = ParseSequenceParameterSet(test::SpsRbsp(c.fields));
    ASSERT_FALSE(sps.has_value());
    EXPECT_EQ(sps.error(), SpsError::kInvalid);
  }
}

}  // namespace
}  // namespace quadrel::avc
