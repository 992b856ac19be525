#include "core/hevc/SpsStructures.h"

namespace quadrel::hevc {
namespace {

using nal::RbspReader;

// Bounds on fields the standard bounds.
constexpr int32_t kMinDcCoefMinus8 = -7;
constexpr int32_t kMaxDcCoefMinus8 = 247;
constexpr int32_t kMinDeltaCoef = -128;
constexpr int32_t kMaxDeltaCoef = 127;
constexpr uint32_t kMaxAbsDeltaMinus1 = 32767;  // abs_delta_rps_minus1, delta_poc_s*_minus1
constexpr uint32_t kMaxChromaLocType = 5;
constexpr uint32_t kMaxCpbCount = 32;
constexpr uint32_t kMaxElementalDurationMinus1 = 2047;
// The sub-layers profile_tier_level() leaves room for.
constexpr uint32_t kSubLayerSlots = 8;

// Reads past `count` bits, more than a field's 32 if need be.
void SkipBits(RbspReader& reader, int count) {
  for (; count > 0; count -= 32) {
    reader.Bits(count < 32 ? count : 32);
  }
}

// sub_layer_hrd_parameters(): the bit rate of its highest SchedSelIdx.
uint64_t ReadSubLayerBitRate(RbspReader& reader, uint32_t cpb_cnt_minus1, bool sub_pic,
                             uint32_t bit_rate_scale) {
  uint64_t bit_rate = 0;
  for (uint32_t i = 0; i <= cpb_cnt_minus1 && !reader.failed(); ++i) {
    const uint32_t bit_rate_value_minus1 = reader.Ue();
    reader.Ue();  // cpb_size_value_minus1
    if (sub_pic) {
      reader.Ue();  // cpb_size_du_value_minus1
      reader.Ue();  // bit_rate_du_value_minus1
    }
    reader.Flag();  // cbr_flag
    bit_rate = (uint64_t{bit_rate_value_minus1} + 1) << (6 + bit_rate_scale);
  }
  return bit_rate;
}

// hrd_parameters(1, max_sub_layers_minus1): the bit rate of the highest sub-layer's highest
// SchedSelIdx, the NAL HRD's before the VCL HRD's; empty when it does not read well.
std::optional<uint64_t> ReadHrdBitRate(RbspReader& reader, uint32_t max_sub_layers_minus1) {
  const bool nal_hrd = reader.Flag();  // nal_hrd_parameters_present_flag
  const bool vcl_hrd = reader.Flag();  // vcl_hrd_parameters_present_flag
  bool sub_pic = false;
  uint32_t bit_rate_scale = 0;
  if (nal_hrd || vcl_hrd) {
    sub_pic = reader.Flag();  // sub_pic_hrd_params_present_flag
    if (sub_pic) {
      reader.Bits(19);  // tick_divisor_minus2 .. dpb_output_delay_du_length_minus1
    }
    bit_rate_scale = reader.Bits(4);
    reader.Bits(4);  // cpb_size_scale
    if (sub_pic) {
      reader.Bits(4);  // cpb_size_du_scale
    }
    reader.Bits(15);  // the three delay lengths
  }
  uint64_t nal_bit_rate = 0;
  uint64_t vcl_bit_rate = 0;
  for (uint32_t i = 0; i <= max_sub_layers_minus1 && !reader.failed(); ++i) {
    const bool fixed_pic_rate_general_flag = reader.Flag();
    const bool fixed_pic_rate_within_cvs_flag = fixed_pic_rate_general_flag || reader.Flag();
    bool low_delay_hrd_flag = false;
    if (fixed_pic_rate_within_cvs_flag) {
      if (reader.Ue() > kMaxElementalDurationMinus1) {
        return std::nullopt;
      }
    } else {
      low_delay_hrd_flag = reader.Flag();
    }
    const uint32_t cpb_cnt_minus1 = low_delay_hrd_flag ? 0 : reader.Ue();
    if (cpb_cnt_minus1 >= kMaxCpbCount) {
      return std::nullopt;
    }
    if (nal_hrd) {
      nal_bit_rate = ReadSubLayerBitRate(reader, cpb_cnt_minus1, sub_pic, bit_rate_scale);
    }
    if (vcl_hrd) {
      vcl_bit_rate = ReadSubLayerBitRate(reader, cpb_cnt_minus1, sub_pic, bit_rate_scale);
    }
  }
  if (reader.failed() || (!nal_hrd && !vcl_hrd)) {
    return std::nullopt;
  }
  return nal_hrd ? nal_bit_rate : vcl_bit_rate;
}

}  // namespace

ProfileTierLevel ReadProfileTierLevel(RbspReader& reader, uint32_t max_sub_layers_minus1) {
  ProfileTierLevel ptl;
  reader.Bits(3);  // general_profile_space, general_tier_flag
  ptl.general_profile_idc = static_cast<uint8_t>(reader.Bits(5));
  // The compatibility flags, the four source flags, 43 constraint bits and one more.
  SkipBits(reader, 32 + 4 + 43 + 1);
  ptl.general_level_idc = static_cast<uint8_t>(reader.Bits(8));
  std::array<bool, kSubLayerSlots> profile_present{};
  std::array<bool, kSubLayerSlots> level_present{};
  for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    profile_present[i] = reader.Flag();  // sub_layer_profile_present_flag
    level_present[i] = reader.Flag();    // sub_layer_level_present_flag
  }
  if (max_sub_layers_minus1 > 0) {
    reader.Bits(2 * static_cast<int>(kSubLayerSlots - max_sub_layers_minus1));  // reserved
  }
  for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    if (profile_present[i]) {
      SkipBits(reader, 88);  // the sub-layer's profile, as the general one's 88 bits
    }
    if (level_present[i]) {
      reader.Bits(8);  // sub_layer_level_idc
    }
  }
  return ptl;
}

bool SkipScalingListData(RbspReader& reader) {
  for (uint32_t size_id = 0; size_id < 4; ++size_id) {
    for (uint32_t matrix_id = 0; matrix_id < 6; matrix_id += size_id == 3 ? 3 : 1) {
      if (!reader.Flag()) {                  // scaling_list_pred_mode_flag
        const uint32_t delta = reader.Ue();  // scaling_list_pred_matrix_id_delta
        if (delta > (size_id == 3 ? matrix_id / 3 : matrix_id)) {
          return false;
        }
        continue;
      }
      const uint32_t coef_num = size_id == 0 ? 16 : 64;
      if (size_id > 1) {
        const int32_t dc = reader.Se();  // scaling_list_dc_coef_minus8
        if (dc < kMinDcCoefMinus8 || dc > kMaxDcCoefMinus8) {
          return false;
        }
      }
      for (uint32_t i = 0; i < coef_num && !reader.failed(); ++i) {
        const int32_t delta = reader.Se();  // scaling_list_delta_coef
        if (delta < kMinDeltaCoef || delta > kMaxDeltaCoef) {
          return false;
        }
      }
    }
  }
  return true;
}

bool ShortTermRefPicSets::Read(RbspReader& reader, uint32_t index) {
  if (index >= kMaxSets) {
    return false;
  }
  // inter_ref_pic_set_prediction_flag: never in the first set. Within an SPS a set is predicted
  // from the one right before it (delta_idx_minus1 is only sent in a slice header).
  const bool predicted = index != 0 && reader.Flag();
  Set& set = sets_[index];
  set = Set{};
  return predicted ? ReadPredicted(reader, sets_[index - 1], set) : ReadExplicit(reader, set);
}

bool ShortTermRefPicSets::ReadExplicit(RbspReader& reader, Set& set) {
  set.num_negative = reader.Ue();  // num_negative_pics
  set.num_positive = reader.Ue();  // num_positive_pics
  if (set.num_negative > kMaxPictures || set.num_positive > kMaxPictures) {
    return false;
  }
  int32_t poc = 0;
  for (uint32_t i = 0; i < set.num_negative; ++i) {
    const uint32_t delta_poc_s0_minus1 = reader.Ue();
    reader.Flag();  // used_by_curr_pic_s0_flag
    if (delta_poc_s0_minus1 > kMaxAbsDeltaMinus1) {
      return false;
    }
    poc -= static_cast<int32_t>(delta_poc_s0_minus1) + 1;
    set.negative[i] = poc;
  }
  poc = 0;
  for (uint32_t i = 0; i < set.num_positive; ++i) {
    const uint32_t delta_poc_s1_minus1 = reader.Ue();
    reader.Flag();  // used_by_curr_pic_s1_flag
    if (delta_poc_s1_minus1 > kMaxAbsDeltaMinus1) {
      return false;
    }
    poc += static_cast<int32_t>(delta_poc_s1_minus1) + 1;
    set.positive[i] = poc;
  }
  return !reader.failed();
}

bool ShortTermRefPicSets::ReadPredicted(RbspReader& reader, const Set& reference, Set& set) {
  const bool delta_rps_sign = reader.Flag();
  const uint32_t abs_delta_rps_minus1 = reader.Ue();
  if (abs_delta_rps_minus1 > kMaxAbsDeltaMinus1) {
    return false;
  }
  const int32_t delta_rps =
      (delta_rps_sign ? -1 : 1) * (static_cast<int32_t>(abs_delta_rps_minus1) + 1);
  // use_delta_flag[j] for each picture of the reference set (S0, then S1) and, last, for the
  // reference picture itself; 1 where used_by_curr_pic_flag is 1.
  std::array<bool, 2 * kMaxPictures + 1> use_delta{};
  const uint32_t count = reference.num_delta_pocs();
  for (uint32_t j = 0; j <= count; ++j) {
    const bool used_by_curr_pic_flag = reader.Flag();
    use_delta[j] = used_by_curr_pic_flag || reader.Flag();
  }
  if (reader.failed()) {
    return false;
  }
  // The pictures the new set keeps, in the standard's order: nearest first on each side.
  const auto add = [](std::array<int32_t, kMaxPictures>& list, uint32_t& n, int32_t poc) {
    if (n == kMaxPictures) {
      return false;
    }
    list[n++] = poc;
    return true;
  };
  const uint32_t neg = reference.num_negative;
  const uint32_t pos = reference.num_positive;
  bool fits = true;
  for (uint32_t j = pos; j-- > 0;) {
    const int32_t poc = reference.positive[j] + delta_rps;
    fits = fits && (poc >= 0 || !use_delta[neg + j] || add(set.negative, set.num_negative, poc));
  }
  fits = fits &&
         (delta_rps >= 0 || !use_delta[count] || add(set.negative, set.num_negative, delta_rps));
  for (uint32_t j = 0; j < neg; ++j) {
    const int32_t poc = reference.negative[j] + delta_rps;
    fits = fits && (poc >= 0 || !use_delta[j] || add(set.negative, set.num_negative, poc));
  }
  for (uint32_t j = neg; j-- > 0;) {
    const int32_t poc = reference.negative[j] + delta_rps;
    fits = fits && (poc <= 0 || !use_delta[j] || add(set.positive, set.num_positive, poc));
  }
  fits = fits &&
         (delta_rps <= 0 || !use_delta[count] || add(set.positive, set.num_positive, delta_rps));
  for (uint32_t j = 0; j < pos; ++j) {
    const int32_t poc = reference.positive[j] + delta_rps;
    fits = fits && (poc <= 0 || !use_delta[neg + j] || add(set.positive, set.num_positive, poc));
  }
  return fits;
}

VuiTail ReadVuiTail(RbspReader& reader, uint32_t max_sub_layers_minus1) {
  VuiTail tail;
  if (reader.Flag()) {  // overscan_info_present_flag
    reader.Flag();      // overscan_appropriate_flag
  }
  if (reader.Flag()) {    // video_signal_type_present_flag
    reader.Bits(4);       // video_format, video_full_range_flag
    if (reader.Flag()) {  // colour_description_present_flag
      reader.Bits(24);    // colour_primaries, transfer_characteristics, matrix_coeffs
    }
  }
  if (reader.Flag()) {  // chroma_loc_info_present_flag
    if (reader.Ue() > kMaxChromaLocType || reader.Ue() > kMaxChromaLocType) {
      return tail;
    }
  }
  reader.Bits(3);       // neutral_chroma_indication_flag, field_seq_flag, frame_field_info_...
  if (reader.Flag()) {  // default_display_window_flag
    for (int i = 0; i < 4; ++i) {
      reader.Ue();  // def_disp_win_*_offset
    }
  }
  if (!reader.Flag()) {  // vui_timing_info_present_flag
    return tail;
  }
  const uint32_t vui_num_units_in_tick = reader.Bits(32);
  const uint32_t vui_time_scale = reader.Bits(32);
  if (reader.Flag()) {  // vui_poc_proportional_to_timing_flag
    reader.Ue();        // vui_num_ticks_poc_diff_one_minus1
  }
  if (reader.failed()) {
    return tail;
  }
  if (vui_num_units_in_tick != 0 && vui_time_scale != 0) {
    tail.vui_num_units_in_tick = vui_num_units_in_tick;
    tail.vui_time_scale = vui_time_scale;
  }
  if (reader.Flag()) {  // vui_hrd_parameters_present_flag
    tail.bit_rate = ReadHrdBitRate(reader, max_sub_layers_minus1);
  }
  return tail;
}

}  // namespace quadrel::hevc
