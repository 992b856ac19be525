// Builds HEVC parameter sets and byte streams bit by bit for tests, so that a test shows the
// fields it feeds: an SPS from its fields (sub-layers, conformance window, scaling lists, PCM,
// short-term reference picture sets predicted or not, long-term pictures, VUI with timing and
// HRD), NAL units with their two-byte header, and the configuration record (hvcC) of MP4.
// The bit writer, emulation prevention and Annex B framing are AvcBuilder's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/AvcBuilder.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {

// The fields of an HEVC SPS as a test sets them; what is not set is as x265 writes it for a
// progressive 4:2:0 picture of Main profile.
struct HevcSpsFields {
  uint8_t sps_max_sub_layers_minus1 = 0;
  // The sub-layers below the highest (sps_max_sub_layers_minus1 of them): whether each sends its
  // profile and its level.
  struct SubLayer {
    bool profile_present = false;
    bool level_present = false;
  };
  std::vector<SubLayer> sub_layers;
  uint32_t sps_seq_parameter_set_id = 0;
  uint32_t chroma_format_idc = 1;
  bool separate_colour_plane_flag = false;
  uint32_t pic_width_in_luma_samples = 720;
  uint32_t pic_height_in_luma_samples = 480;
  struct Window {
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
  };
  std::optional<Window> conformance_window;
  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 4;
  bool sps_sub_layer_ordering_info_present_flag = true;
  uint32_t sps_max_dec_pic_buffering_minus1 = 4;

  // scaling_list_enabled_flag and sps_scaling_list_data_present_flag when set: the lists in the
  // order scaling_list_data() reads them (six of each size, two of 32x32); missing ones are
  // predicted from the default (pred_mode_flag 0, delta 0).
  struct ScalingList {
    bool pred_mode_flag = false;
    uint32_t pred_matrix_id_delta = 0;  // without pred_mode_flag
    int32_t dc_coef_minus8 = 0;         // 16x16 and 32x32
    std::vector<int32_t> delta_coefs;   // with pred_mode_flag: 16 or 64 of them
  };
  std::optional<std::vector<ScalingList>> scaling_lists;
  struct Pcm {
    uint32_t bit_depth_luma_minus1 = 7;
    uint32_t bit_depth_chroma_minus1 = 7;
    uint32_t log2_min_minus3 = 0;
    uint32_t log2_diff_max_min = 1;
  };
  std::optional<Pcm> pcm;

  // st_ref_pic_set(i): explicit (the delta POC minus 1 of each picture before and after), or
  // predicted from the set before it (delta_rps and, per picture of that set and the set's own
  // picture last, used_by_curr_pic_flag and, where that is 0, use_delta_flag).
  struct RefPicSet {
    std::vector<uint32_t> negative_minus1;
    std::vector<uint32_t> positive_minus1;
    std::optional<int32_t> delta_rps;  // set: predicted
    std::vector<bool> used_by_curr_pic;
    std::vector<bool> use_delta;  // one per used_by_curr_pic of 0, in order
  };
  std::vector<RefPicSet> short_term_ref_pic_sets = {{{0}, {}, {}, {}, {}}};
  // long_term_ref_pics_present_flag when set: lt_ref_pic_poc_lsb_sps of each.
  std::optional<std::vector<uint32_t>> long_term_ref_pic_poc_lsb;

  bool vui_parameters_present_flag = true;
  std::optional<uint8_t> aspect_ratio_idc = 1;  // empty: aspect_ratio_info_present_flag 0
  uint16_t sar_width = 0;                       // with 255
  uint16_t sar_height = 0;
  bool video_signal_type_present_flag = true;  // with BT.709 colour
  std::optional<Window> default_display_window;
  struct Timing {
    uint32_t num_units_in_tick = 1;
    uint32_t time_scale = 25;
  };
  std::optional<Timing> timing = Timing{};
  // vui_hrd_parameters_present_flag (with the timing) when set: the NAL HRD, the same for every
  // sub-layer, with a bit rate value per SchedSelIdx.
  struct Hrd {
    uint32_t bit_rate_scale = 0;
    std::vector<uint32_t> bit_rate_value_minus1 = {0};
  };
  std::optional<Hrd> nal_hrd;
  // The RBSP after the VUI: empty for what x265 writes (no bitstream restriction, no extension,
  // trailing bits); otherwise these bytes, byte-aligned, instead (for units no encoder writes).
  Bytes after_vui;
};

// The SPS's RBSP (no header, no emulation prevention).
Bytes HevcSpsRbsp(const HevcSpsFields& fields);
// The RBSP bit where HevcSpsRbsp writes aspect_ratio_idc (the fields has one).
uint64_t HevcSpsAspectBit(const HevcSpsFields& fields);
// `fields` with the lengths of fields before aspect_ratio_idc chosen (sps_seq_parameter_set_id,
// log2_max_pic_order_cnt_lsb_minus4, PCM or none) so that the field starts at bit `offset` (0-7)
// of a byte.
HevcSpsFields WithHevcAspectAt(HevcSpsFields fields, uint32_t offset);

// An HEVC NAL unit: its two-byte header (forbidden_zero_bit 0, nal_unit_type, nuh_layer_id,
// nuh_temporal_id_plus1), then the escaped RBSP.
Bytes HevcNal(uint8_t type, const Bytes& rbsp, uint8_t layer = 0, uint8_t temporal_id_plus1 = 1);
// The SPS NAL unit (header 42 01).
Bytes HevcSpsNal(const HevcSpsFields& fields);
// A VPS (40 01) of one layer and `max_sub_layers_minus1` + 1 sub-layers, as FFmpeg needs one
// before an SPS it reads.
Bytes HevcVps(uint8_t max_sub_layers_minus1 = 0);
// Stand-ins for the other units: an access unit delimiter (46 01), a PPS (44 01) of a few bytes,
// and an IDR slice (26 01) of `count` bytes of picture data (no zero bytes in it).
Bytes HevcAccessUnitDelimiter();
Bytes HevcPps();
Bytes HevcSliceNal(size_t count, uint8_t seed = 1);

// An hvcC record: the fixed part with lengthSizeMinusOne = `length_size` - 1, then one array per
// unit type of `units` (their first header byte tells), in order.
Bytes HevcConfigurationRecord(const std::vector<Bytes>& units, uint32_t length_size = 4);

}  // namespace quadrel::test
