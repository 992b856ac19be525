// The HEVC sequence parameter set, read from its RBSP through every field before the VUI (the
// profile, tier and level of each sub-layer, the picture size and conformance window, scaling
// lists, PCM, the short- and long-term reference pictures) to the VUI's aspect fields, then its
// timing and HRD bit rate. The fields keep the standard's names. Pure; one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/base/Expected.h"
#include "core/nal/SarField.h"
#include "core/nal/SarTable.h"
#include "core/nal/SpsScanner.h"

namespace quadrel::hevc {

using nal::kExtendedSar;
using nal::PictureSize;
using nal::SpsError;
using nal::SpsReading;

struct FrameRate {
  uint32_t vui_num_units_in_tick = 0;
  uint32_t vui_time_scale = 0;
  // Pictures per second: vui_time_scale / vui_num_units_in_tick.
  double fps() const { return static_cast<double>(vui_time_scale) / vui_num_units_in_tick; }
};

struct SequenceParameterSet {
  uint8_t sps_video_parameter_set_id = 0;
  uint8_t sps_max_sub_layers_minus1 = 0;
  uint8_t general_profile_idc = 0;
  uint8_t general_level_idc = 0;
  uint32_t sps_seq_parameter_set_id = 0;
  uint32_t chroma_format_idc = 1;
  bool separate_colour_plane_flag = false;
  uint32_t pic_width_in_luma_samples = 0;
  uint32_t pic_height_in_luma_samples = 0;
  bool conformance_window_flag = false;
  uint32_t conf_win_left_offset = 0;
  uint32_t conf_win_right_offset = 0;
  uint32_t conf_win_top_offset = 0;
  uint32_t conf_win_bottom_offset = 0;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  bool scaling_list_enabled_flag = false;
  bool pcm_enabled_flag = false;
  uint32_t num_short_term_ref_pic_sets = 0;
  bool long_term_ref_pics_present_flag = false;
  uint32_t num_long_term_ref_pics_sps = 0;
  bool vui_parameters_present_flag = false;
  bool aspect_ratio_info_present_flag = false;
  uint8_t aspect_ratio_idc = 0;
  uint16_t sar_width = 0;  // with kExtendedSar only
  uint16_t sar_height = 0;
  // The RBSP bit position of aspect_ratio_idc's first bit (with aspect_ratio_info_present_flag).
  uint64_t aspect_ratio_idc_bit = 0;
  // From the VUI after the aspect fields; empty when absent or when that part cannot be read.
  std::optional<FrameRate> frame_rate;
  std::optional<uint64_t> bit_rate;  // bits per second: the NAL HRD's (else the VCL HRD's) highest
};

// Reads an SPS from its RBSP (the bytes after the NAL unit header, emulation prevention removed).
// Everything up to and including the aspect fields must read well; what follows them (timing,
// HRD) is taken where it reads well and left empty otherwise.
Expected<SequenceParameterSet, SpsError> ParseSequenceParameterSet(std::span<const uint8_t> rbsp);

// The coded picture: pic_width_in_luma_samples x pic_height_in_luma_samples.
PictureSize CodedSize(const SequenceParameterSet& sps);
// The picture shown: the coded one less the conformance window's offsets.
PictureSize CroppedSize(const SequenceParameterSet& sps);

// Reads the SPS of `unit` (an HEVC NAL unit of type 33) and finds its aspect field. An SPS of a
// layer other than the base layer (nuh_layer_id above 0) is kOtherLayer.
Expected<SpsReading, SpsError> ReadSps(const nal::SpsUnit& unit);

}  // namespace quadrel::hevc
