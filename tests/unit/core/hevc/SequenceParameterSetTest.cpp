#include "core/hevc/SequenceParameterSet.h"

#include <gtest/gtest.h>

#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include "core/hevc/NalUnit.h"
#include "core/nal/NalUnit.h"
#include "tests/support/HevcBuilder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Tools.h"

namespace quadrel::hevc {
namespace {

using test::Bytes;
using test::HevcSpsFields;

// The SPS x265 writes for 1440 x 1080 at 25 Hz with a 4:3 sample aspect (Main, level 4), as it
// stands in the stream: header 42 01, then the RBSP with four emulation-prevention bytes. The
// picture is coded 1440 x 1088, the conformance window taking 4 (chroma) rows off the bottom;
// aspect_ratio_idc 14 is RBSP bits 204-211, the low four bits of one byte and the high four of the
// next:
//   ... 1 (vui) 1 (aspect info) | 0000 1110 (14) | 0 (overscan) 1 (video signal) ...
const Bytes kX265Sps = {0x42, 0x01, 0x01, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00,
                        0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x78, 0xa0, 0x02, 0xd0, 0x80,
                        0x11, 0x07, 0xcb, 0x96, 0x56, 0x54, 0xa4, 0xc2, 0xf0, 0xe6, 0x80,
                        0x80, 0x00, 0x00, 0x03, 0x00, 0x80, 0x00, 0x00, 0x0c, 0x84};

SequenceParameterSet Parse(const Bytes& rbsp) {
  const auto sps = ParseSequenceParameterSet(rbsp);
  EXPECT_TRUE(sps.has_value()) << (sps                                   ? ""
                                   : sps.error() == SpsError::kTruncated ? "truncated"
                                                                         : "invalid");
  return sps ? sps.value() : SequenceParameterSet{};
}

TEST(HevcSequenceParameterSet, ReadsWhatX265Wrote) {
  const SequenceParameterSet sps = Parse(nal::ExtractRbsp(kX265Sps, kNalHeaderBytes).bytes);
  EXPECT_EQ(sps.general_profile_idc, 1);
  EXPECT_EQ(sps.general_level_idc, 120);
  EXPECT_EQ(CodedSize(sps), (PictureSize{1440, 1088}));
  EXPECT_EQ(CroppedSize(sps), (PictureSize{1440, 1080}));
  EXPECT_TRUE(sps.aspect_ratio_info_present_flag);
  EXPECT_EQ(sps.aspect_ratio_idc, 14);
  EXPECT_EQ(sps.aspect_ratio_idc_bit, 204u);
  ASSERT_TRUE(sps.frame_rate.has_value());
  EXPECT_EQ(sps.frame_rate->fps(), 25.0);
  EXPECT_FALSE(sps.bit_rate.has_value());
}

// The structures before the VUI that a short x265 stream does not show, each read past to the
// bit where the builder wrote aspect_ratio_idc.
std::vector<std::pair<const char*, HevcSpsFields>> Structures() {
  std::vector<std::pair<const char*, HevcSpsFields>> cases;
  HevcSpsFields f;
  f.sps_max_sub_layers_minus1 = 3;
  f.sub_layers = {{true, true}, {false, true}, {true, false}};
  cases.emplace_back("sub-layers with their profiles and levels", f);
  f = {};
  f.sps_max_sub_layers_minus1 = 2;
  f.sps_sub_layer_ordering_info_present_flag = false;
  cases.emplace_back("ordering info of the highest sub-layer only", f);
  f = {};
  f.pic_width_in_luma_samples = 1920;
  f.pic_height_in_luma_samples = 1088;
  f.conformance_window = HevcSpsFields::Window{0, 0, 0, 4};
  cases.emplace_back("conformance window", f);
  f = {};
  // Lists predicted from others (as far back as each may reach) and lists of their own, with the
  // DC coefficients of 16x16 and 32x32, deltas to the range's ends.
  std::vector<HevcSpsFields::ScalingList> lists(20);
  lists[1] = {false, 1, 0, {}};
  lists[5] = {false, 5, 0, {}};
  lists[6] = {true, 0, 0, std::vector<int32_t>(64, 1)};
  lists[12] = {true, 0, -7, std::vector<int32_t>(64, -128)};
  lists[18] = {true, 0, 247, std::vector<int32_t>(64, 127)};
  lists[19] = {false, 1, 0, {}};
  lists[0] = {true, 0, 0, {8, -8, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, -40}};
  f.scaling_lists = lists;
  cases.emplace_back("scaling lists", f);
  f = {};
  f.pcm = HevcSpsFields::Pcm{};
  cases.emplace_back("PCM", f);
  f = {};
  // st_ref_pic_set(1) to (3) each predicted from the one before. Set 0: -1 -3 +1. Set 1 (delta
  // -1): -1 -2 -4, the +1 moved to 0 dropped although marked. Set 2 (delta +2): -2 +1 +2, the 0
  // dropped. Set 3 (delta -1): four flags, as set 2 has three pictures.
  f.short_term_ref_pic_sets = {
      {{0, 1}, {0}, {}, {}, {}},
      {{}, {}, -1, {true, false, true, true}, {true}},
      {{}, {}, +2, {true, true, true, true}, {}},
      {{}, {}, -1, {true, false, true, true}, {false}},
      {{0, 0, 0}, {2}, {}, {}, {}},
  };
  cases.emplace_back("reference picture sets predicted from the ones before", f);
  f = {};
  f.long_term_ref_pic_poc_lsb = std::vector<uint32_t>{0, 17, 255};
  cases.emplace_back("long-term reference pictures", f);
  f = {};
  f.sps_max_sub_layers_minus1 = 1;
  f.sub_layers = {{true, true}};
  f.default_display_window = HevcSpsFields::Window{8, 8, 0, 0};
  f.timing = HevcSpsFields::Timing{1001, 30000};
  f.nal_hrd = HevcSpsFields::Hrd{2, {999, 1999}};
  cases.emplace_back("display window, timing and HRD", f);
  f = {};
  f.aspect_ratio_idc = nal::kExtendedSar;
  f.sar_width = 185;
  f.sar_height = 100;
  cases.emplace_back("Extended_SAR", f);
  return cases;
}

TEST(HevcSequenceParameterSet, ReadsPastEveryStructureBeforeTheVui) {
  for (const auto& [what, fields] : Structures()) {
    SCOPED_TRACE(what);
    const SequenceParameterSet sps = Parse(test::HevcSpsRbsp(fields));
    EXPECT_EQ(sps.aspect_ratio_idc_bit, test::HevcSpsAspectBit(fields));
    EXPECT_EQ(sps.aspect_ratio_idc, *fields.aspect_ratio_idc);
    EXPECT_EQ(sps.sar_width, fields.sar_width);
    EXPECT_EQ(sps.sar_height, fields.sar_height);
    EXPECT_TRUE(sps.frame_rate.has_value());  // the VUI after the field read too
  }
}

TEST(HevcSequenceParameterSet, SizesTimingAndBitRate) {
  HevcSpsFields hd;
  hd.pic_width_in_luma_samples = 1920;
  hd.pic_height_in_luma_samples = 1088;
  hd.conformance_window = HevcSpsFields::Window{0, 0, 0, 4};  // 8 rows in 4:2:0
  HevcSpsFields four22 = hd;
  four22.chroma_format_idc = 2;  // a unit is 2 across, 1 down
  four22.conformance_window = HevcSpsFields::Window{4, 4, 0, 8};
  HevcSpsFields four44 = hd;
  four44.chroma_format_idc = 3;
  four44.separate_colour_plane_flag = true;
  four44.conformance_window = HevcSpsFields::Window{0, 0, 0, 8};
  const SequenceParameterSet sps = Parse(test::HevcSpsRbsp(hd));
  EXPECT_EQ(CodedSize(sps), (PictureSize{1920, 1088}));
  EXPECT_EQ(CroppedSize(sps), (PictureSize{1920, 1080}));
  EXPECT_EQ(CroppedSize(Parse(test::HevcSpsRbsp(four22))), (PictureSize{1904, 1080}));
  EXPECT_EQ(CroppedSize(Parse(test::HevcSpsRbsp(four44))), (PictureSize{1920, 1080}));

  // 30000/1001 pictures a second; the NAL HRD of the highest sub-layer, its last SchedSelIdx:
  // 2000 << (6 + 2) bits a second.
  const auto structures = Structures();
  const auto& [what, timed] = structures[7];
  SCOPED_TRACE(what);
  const SequenceParameterSet with_hrd = Parse(test::HevcSpsRbsp(timed));
  ASSERT_TRUE(with_hrd.frame_rate.has_value());
  EXPECT_NEAR(with_hrd.frame_rate->fps(), 29.97, 0.001);
  EXPECT_EQ(with_hrd.bit_rate, 512000u);
}

TEST(HevcSequenceParameterSet, RefusesWhatCannotBeAnSps) {
  const auto with = [](auto change) {
    HevcSpsFields fields;
    change(fields);
    return test::HevcSpsRbsp(fields);
  };
  struct Case {
    const char* what;
    Bytes rbsp;
    SpsError error;
  };
  const Bytes whole = test::HevcSpsRbsp({});
  const size_t before_field = test::HevcSpsAspectBit({}) / 8;
  const Case cases[] = {
      {"cut before the field",
       Bytes(whole.begin(), whole.begin() + static_cast<long>(before_field)), SpsError::kTruncated},
      {"eight sub-layers", with([](HevcSpsFields& f) { f.sps_max_sub_layers_minus1 = 7; }),
       SpsError::kInvalid},
      {"SPS id 16", with([](HevcSpsFields& f) { f.sps_seq_parameter_set_id = 16; }),
       SpsError::kInvalid},
      {"chroma format 4", with([](HevcSpsFields& f) { f.chroma_format_idc = 4; }),
       SpsError::kInvalid},
      {"no width", with([](HevcSpsFields& f) { f.pic_width_in_luma_samples = 0; }),
       SpsError::kInvalid},
      {"a window over the whole picture", with([](HevcSpsFields& f) {
         f.conformance_window = HevcSpsFields::Window{180, 180};
       }),
       SpsError::kInvalid},
      {"picture order count of 17 bits",
       with([](HevcSpsFields& f) { f.log2_max_pic_order_cnt_lsb_minus4 = 13; }),
       SpsError::kInvalid},
      {"17 pictures in the buffer",
       with([](HevcSpsFields& f) { f.sps_max_dec_pic_buffering_minus1 = 16; }), SpsError::kInvalid},
      {"a list predicted from one after it", with([](HevcSpsFields& f) {
         f.scaling_lists = std::vector<HevcSpsFields::ScalingList>{{false, 1, 0, {}}};
       }),
       SpsError::kInvalid},
      {"a coefficient delta beyond 127", with([](HevcSpsFields& f) {
         f.scaling_lists =
             std::vector<HevcSpsFields::ScalingList>{{true, 0, 0, std::vector<int32_t>(16, 128)}};
       }),
       SpsError::kInvalid},
      {"65 reference picture sets", with([](HevcSpsFields& f) {
         f.short_term_ref_pic_sets.assign(65, {{0}, {}, {}, {}, {}});
       }),
       SpsError::kInvalid},
      {"a set of 17 pictures before", with([](HevcSpsFields& f) {
         f.short_term_ref_pic_sets = {{std::vector<uint32_t>(17, 0), {}, {}, {}, {}}};
       }),
       SpsError::kInvalid},
      {"33 long-term pictures",
       with([](HevcSpsFields& f) { f.long_term_ref_pic_poc_lsb = std::vector<uint32_t>(33, 1); }),
       SpsError::kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto sps = ParseSequenceParameterSet(c.rbsp);
    ASSERT_FALSE(sps.has_value());
    EXPECT_EQ(sps.error(), c.error);
  }
}

// FFmpeg reads the built SPS alike: the same aspect_ratio_idc after every structure (an
// independent check of the builder's bits, the inter-predicted reference picture sets above all).
TEST(HevcSequenceParameterSet, FfmpegReadsTheBuiltSpsAlike) {
  if (*test::kFfmpegProgram == '\0') {
    GTEST_SKIP() << "FFmpeg is needed";
  }
  test::TempDir dir;
  static const std::regex field("aspect_ratio_idc +[01]{8} = ([0-9]+)");
  for (const auto& [what, fields] : Structures()) {
    SCOPED_TRACE(what);
    HevcSpsFields marked = fields;
    marked.aspect_ratio_idc = fields.aspect_ratio_idc == nal::kExtendedSar ? 255 : 7;
    const std::string path = dir.File("sps.265");
    test::WriteFile(path, test::AnnexB({test::HevcVps(fields.sps_max_sub_layers_minus1),
                                        test::HevcSpsNal(marked)}));
    const test::ProcessResult r = test::RunProcess(
        test::kFfmpegProgram, {"-nostdin", "-hide_banner", "-f", "hevc", "-i", path, "-c", "copy",
                               "-bsf:v", "trace_headers", "-f", "null", "-"});
    std::smatch match;
    ASSERT_TRUE(std::regex_search(r.errors, match, field)) << r.errors;
    EXPECT_EQ(std::stoi(match[1]), *marked.aspect_ratio_idc) << r.errors;
  }
}

TEST(HevcSequenceParameterSet, ReadSpsTakesTheBaseLayerOnly) {
  const Bytes base = test::HevcSpsNal({});
  const Bytes layer = test::HevcNal(kNalTypeSps, test::HevcSpsRbsp({}), 1);
  std::vector<uint64_t> positions(base.size());
  std::iota(positions.begin(), positions.end(), 100);
  const auto reading = ReadSps({base, positions, false});
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->sps.coded, (PictureSize{720, 480}));
  EXPECT_EQ(reading->header_bytes, kNalHeaderBytes);
  const auto other = ReadSps({layer, positions, false});
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error(), SpsError::kOtherLayer);
  EXPECT_EQ(ReadSps({Bytes{0x42, 0x01}, positions, false}).error(), SpsError::kTruncated);
}

}  // namespace
}  // namespace quadrel::hevc
