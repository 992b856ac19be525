/*
 * Turns an HEVC SPS unit into the picture sizes, aspect field position, frame rate and bit rate
 * that callers use. ReadSps checks the unit header, extracts the RBSP and hands it to
 * ParseSequenceParameterSet, which runs three stage readers and then the VUI over one shared
 * RbspReader. Fields have variable length, so even those of no interest must be read in exact
 * order to reach the next. Values stored by an early stage steer later ones, such as the sub-layer
 * count and the width of picture order count fields.
 */
#include "core/hevc/SequenceParameterSet.h"

#include "core/hevc/NalUnit.h"
#include "core/hevc/SpsStructures.h"
#include "core/nal/NalUnit.h"
#include "core/nal/RbspReader.h"
#include "core/nal/SpsCommon.h"

namespace quadrel::hevc {
namespace {

using nal::RbspReader;

// Bounds on fields the standard bounds, and on the picture size: 65,536 luma samples each way is
// far beyond every level.
constexpr uint32_t kMaxSubLayersMinus1 = 6;
constexpr uint32_t kMaxSpsId = 15;
constexpr uint32_t kMaxChromaFormatIdc = 3;
constexpr uint32_t kMaxPictureSamples = 65536;
constexpr uint32_t kMaxBitDepthMinus8 = 8;
constexpr uint32_t kMaxLog2PocLsbMinus4 = 12;
constexpr uint32_t kMaxDecPicBufferingMinus1 = 15;
constexpr uint32_t kMaxLog2CtbSize = 6;
constexpr uint32_t kMaxShortTermRefPicSets = 64;
constexpr uint32_t kMaxLongTermRefPicsSps = 32;

// The luma samples one unit of conf_win_*_offset stands for, across and down (SubWidthC,
// SubHeightC).
PictureSize CropUnit(const SequenceParameterSet& sps) {
  // Separately coded colour planes count as monochrome, so 4:4:4 with the flag set also crops in
  // steps of one sample.
  const uint32_t chroma_array_type = sps.separate_colour_plane_flag ? 0 : sps.chroma_format_idc;
  switch (chroma_array_type) {
    case 1:  // 4:2:0
      return {2, 2};
    case 2:  // 4:2:2
      return {2, 1};
    default:  // monochrome, 4:4:4
      return {1, 1};
  }
}

// From sps_video_parameter_set_id through the conformance window. False when a field is out of
// its range.
bool ReadUpToBitDepths(RbspReader& reader, SequenceParameterSet& sps) {
  sps.sps_video_parameter_set_id = static_cast<uint8_t>(reader.Bits(4));
  sps.sps_max_sub_layers_minus1 = static_cast<uint8_t>(reader.Bits(3));
  reader.Flag();  // sps_temporal_id_nesting_flag
  // Three bits can also hold 7, which is turned away before the value sets any loop count.
  if (sps.sps_max_sub_layers_minus1 > kMaxSubLayersMinus1) {
    return false;
  }
  const ProfileTierLevel ptl = ReadProfileTierLevel(reader, sps.sps_max_sub_layers_minus1);
  sps.general_profile_idc = ptl.general_profile_idc;
  sps.general_level_idc = ptl.general_level_idc;
  sps.sps_seq_parameter_set_id = reader.Ue();
  sps.chroma_format_idc = reader.Ue();
  if (sps.sps_seq_parameter_set_id > kMaxSpsId || sps.chroma_format_idc > kMaxChromaFormatIdc) {
    return false;
  }
  // The flag is present in the bitstream for 4:4:4 only; reading it for other formats would shift
  // every later field by one bit.
  if (sps.chroma_format_idc == 3) {
    sps.separate_colour_plane_flag = reader.Flag();
  }
  sps.pic_width_in_luma_samples = reader.Ue();
  sps.pic_height_in_luma_samples = reader.Ue();
  if (sps.pic_width_in_luma_samples == 0 || sps.pic_width_in_luma_samples > kMaxPictureSamples ||
      sps.pic_height_in_luma_samples == 0 || sps.pic_height_in_luma_samples > kMaxPictureSamples) {
    return false;
  }
  sps.conformance_window_flag = reader.Flag();
  if (sps.conformance_window_flag) {
    sps.conf_win_left_offset = reader.Ue();
    sps.conf_win_right_offset = reader.Ue();
    sps.conf_win_top_offset = reader.Ue();
    sps.conf_win_bottom_offset = reader.Ue();
    const PictureSize unit = CropUnit(sps);
    // Worked out in 64 bits, because two large offsets, summed and doubled, could wrap in 32 and
    // pass the test below. For 4:2:0 at 1920x1088 with a bottom offset of 4, `down` is 2 * 4 = 8.
    const uint64_t across =
        uint64_t{unit.width} * (uint64_t{sps.conf_win_left_offset} + sps.conf_win_right_offset);
    const uint64_t down =
        uint64_t{unit.height} * (uint64_t{sps.conf_win_top_offset} + sps.conf_win_bottom_offset);
    // At least one sample must remain each way. CroppedSize subtracts the same amounts without
    // checking and relies on this.
    if (!reader.failed() &&
        (across >= sps.pic_width_in_luma_samples || down >= sps.pic_height_in_luma_samples)) {
      return false;  // nothing left to show
    }
  }
  sps.bit_depth_luma_minus8 = reader.Ue();
  sps.bit_depth_chroma_minus8 = reader.Ue();
  return sps.bit_depth_luma_minus8 <= kMaxBitDepthMinus8 &&
         sps.bit_depth_chroma_minus8 <= kMaxBitDepthMinus8;
}

// From log2_max_pic_order_cnt_lsb_minus4 through pcm_enabled_flag's fields.
bool ReadCodingTools(RbspReader& reader, SequenceParameterSet& sps) {
  sps.log2_max_pic_order_cnt_lsb_minus4 = reader.Ue();
  if (sps.log2_max_pic_order_cnt_lsb_minus4 > kMaxLog2PocLsbMinus4) {
    return false;
  }
  const bool sps_sub_layer_ordering_info_present_flag = reader.Flag();
  // With the flag clear, values are sent for the highest sub-layer alone, so the loop starts at
  // its last index and runs once. For sps_max_sub_layers_minus1 of 2 that is one pass instead of
  // three.
  for (uint32_t i = sps_sub_layer_ordering_info_present_flag ? 0 : sps.sps_max_sub_layers_minus1;
       i <= sps.sps_max_sub_layers_minus1; ++i) {
    const uint32_t sps_max_dec_pic_buffering_minus1 = reader.Ue();
    reader.Ue();  // sps_max_num_reorder_pics
    reader.Ue();  // sps_max_latency_increase_plus1
    if (sps_max_dec_pic_buffering_minus1 > kMaxDecPicBufferingMinus1) {
      return false;
    }
  }
  const uint32_t log2_min_luma_coding_block_size_minus3 = reader.Ue();
  const uint32_t log2_diff_max_min_luma_coding_block_size = reader.Ue();
  // The largest coding block is 64x64: 0 + 3 + 3 = 6 just passes. The sum is 64-bit so that huge
  // values cannot wrap back under the limit.
  if (uint64_t{log2_min_luma_coding_block_size_minus3} + 3 +
          log2_diff_max_min_luma_coding_block_size >
      kMaxLog2CtbSize) {
    return false;
  }
  reader.Ue();  // log2_min_luma_transform_block_size_minus2
  reader.Ue();  // log2_diff_max_min_luma_transform_block_size
  reader.Ue();  // max_transform_hierarchy_depth_inter
  reader.Ue();  // max_transform_hierarchy_depth_intra
  sps.scaling_list_enabled_flag = reader.Flag();
  // The order of the operands follows the bitstream: the second flag exists only when lists are
  // enabled, and the list data only when that flag is set.
  if (sps.scaling_list_enabled_flag && reader.Flag() &&  // sps_scaling_list_data_present_flag
      !SkipScalingListData(reader)) {
    return false;
  }
  reader.Flag();  // amp_enabled_flag
  reader.Flag();  // sample_adaptive_offset_enabled_flag
  sps.pcm_enabled_flag = reader.Flag();
  if (sps.pcm_enabled_flag) {
    reader.Bits(8);  // pcm_sample_bit_depth_luma_minus1, pcm_sample_bit_depth_chroma_minus1
    reader.Ue();     // log2_min_pcm_luma_coding_block_size_minus3
    reader.Ue();     // log2_diff_max_min_pcm_luma_coding_block_size
    reader.Flag();   // pcm_loop_filter_disabled_flag
  }
  return true;
}

// The short- and long-term reference pictures, temporal MVP and strong intra smoothing.
bool ReadReferencePictures(RbspReader& reader, SequenceParameterSet& sps) {
  sps.num_short_term_ref_pic_sets = reader.Ue();
  if (sps.num_short_term_ref_pic_sets > kMaxShortTermRefPicSets) {
    return false;
  }
  // One object serves the whole loop, as set i may be predicted from set i - 1 and needs its
  // stored deltas.
  ShortTermRefPicSets sets;
  for (uint32_t i = 0; i < sps.num_short_term_ref_pic_sets && !reader.failed(); ++i) {
    if (!sets.Read(reader, i)) {
      return false;
    }
  }
  sps.long_term_ref_pics_present_flag = reader.Flag();
  if (sps.long_term_ref_pics_present_flag) {
    sps.num_long_term_ref_pics_sps = reader.Ue();
    if (sps.num_long_term_ref_pics_sps > kMaxLongTermRefPicsSps) {
      return false;
    }
    // The field is as wide as the picture order count's low part: a stored 4 gives 8 bits, and the
    // earlier bound of 12 keeps the width at 16 or less.
    const auto lsb_bits = static_cast<int>(sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    for (uint32_t i = 0; i < sps.num_long_term_ref_pics_sps && !reader.failed(); ++i) {
      reader.Bits(lsb_bits);  // lt_ref_pic_poc_lsb_sps[i]
      reader.Flag();          // used_by_curr_pic_lt_sps_flag[i]
    }
  }
  reader.Flag();  // sps_temporal_mvp_enabled_flag
  reader.Flag();  // strong_intra_smoothing_enabled_flag
  // Running out of bits in the last flags still gives true here; the caller finds it through
  // reader.failed() after the aspect fields.
  return true;
}

}  // namespace

Expected<SequenceParameterSet, SpsError> ParseSequenceParameterSet(std::span<const uint8_t> rbsp) {
  RbspReader reader(rbsp);
  SequenceParameterSet sps;
  const auto fail = [&reader]() {
    // A reader that ran out takes precedence: a range check that fails on values read past the end
    // is reported as truncated, not invalid.
    return MakeUnexpected(reader.failed() ? SpsError::kTruncated : SpsError::kInvalid);
  };
  // Each stage runs only if the one before it succeeded and the reader still has not failed, so no
  // stage works from limits or counts left by a broken read.
  if (!ReadUpToBitDepths(reader, sps) || reader.failed() || !ReadCodingTools(reader, sps) ||
      reader.failed() || !ReadReferencePictures(reader, sps)) {
    return fail();
  }
  sps.vui_parameters_present_flag = reader.Flag();
  if (sps.vui_parameters_present_flag) {
    nal::ReadVuiSar(reader, sps);
  }
  // The last point at which a failed read rejects the SPS. It must stay ahead of ReadVuiTail,
  // whose failures on the same reader only leave the optional values empty.
  if (reader.failed()) {
    return fail();
  }
  if (sps.vui_parameters_present_flag) {
    const VuiTail tail = ReadVuiTail(reader, sps.sps_max_sub_layers_minus1);
    // ReadVuiTail sets the tick count only when both numbers are nonzero, so fps() does not divide
    // by zero here. 1001 and 60000 give about 59.94.
    if (tail.vui_num_units_in_tick) {
      sps.frame_rate = FrameRate{*tail.vui_num_units_in_tick, tail.vui_time_scale};
    }
    sps.bit_rate = tail.bit_rate;
  }
  return sps;
}

PictureSize CodedSize(const SequenceParameterSet& sps) {
  return {sps.pic_width_in_luma_samples, sps.pic_height_in_luma_samples};
}

// Expects offsets that passed ParseSequenceParameterSet; larger ones would wrap the unsigned
// sizes. A 1920x1088 picture in 4:2:0 with a bottom offset of 4 comes out as 1920x1080.
PictureSize CroppedSize(const SequenceParameterSet& sps) {
  PictureSize size = CodedSize(sps);
  if (!sps.conformance_window_flag) {
    return size;
  }
  const PictureSize unit = CropUnit(sps);
  size.width -= unit.width * (sps.conf_win_left_offset + sps.conf_win_right_offset);
  size.height -= unit.height * (sps.conf_win_top_offset + sps.conf_win_bottom_offset);
  return size;
}

Expected<SpsReading, SpsError> ReadSps(const nal::SpsUnit& unit) {
  // Guarantees both header bytes for the layer test below and at least one byte of payload.
  if (unit.nal.size() <= kNalHeaderBytes) {
    return MakeUnexpected(SpsError::kTruncated);
  }
  if (NuhLayerId(unit.nal[0], unit.nal[1]) != 0) {
    return MakeUnexpected(SpsError::kOtherLayer);
  }
  const nal::Rbsp rbsp = nal::ExtractRbsp(unit.nal, kNalHeaderBytes);
  const auto sps = ParseSequenceParameterSet(rbsp.bytes);
  if (!sps) {
    return MakeUnexpected(sps.error());
  }
  // aspect_ratio_idc_bit counts bits within the RBSP, not the unit, so the extracted RBSP and the
  // header length go along with the unit.
  return nal::ReadingOf(unit, rbsp, kNalHeaderBytes, sps.value(), CodedSize(sps.value()),
                        CroppedSize(sps.value()));
}

}  // namespace quadrel::hevc
