// The H.264 sequence parameter set, read from its RBSP: the profile-dependent fields, the picture
// size and cropping, and the VUI through the aspect fields, the timing and the HRD bit rate. The
// fields keep the standard's names. Pure; one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/base/Expected.h"
#include "core/nal/SarField.h"
#include "core/nal/SarTable.h"
#include "core/nal/SpsScanner.h"

namespace quadrel::avc {

using nal::kExtendedSar;
using nal::PictureSize;
using nal::SpsError;
using nal::SpsReading;

struct FrameRate {
  uint32_t num_units_in_tick = 0;
  uint32_t time_scale = 0;
  // Frames per second: time_scale / (2 * num_units_in_tick).
  double fps() const { return time_scale / (2.0 * num_units_in_tick); }
};

struct SequenceParameterSet {
  uint8_t profile_idc = 0;
  uint8_t constraint_set_flags = 0;  // constraint_set0_flag in the top bit, reserved bits included
  uint8_t level_idc = 0;
  uint32_t seq_parameter_set_id = 0;
  uint32_t chroma_format_idc = 1;  // 1 (4:2:0) when the profile does not send it
  bool separate_colour_plane_flag = false;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  bool seq_scaling_matrix_present_flag = false;
  uint32_t log2_max_frame_num_minus4 = 0;
  uint32_t pic_order_cnt_type = 0;
  uint32_t max_num_ref_frames = 0;
  uint32_t pic_width_in_mbs_minus1 = 0;
  uint32_t pic_height_in_map_units_minus1 = 0;
  bool frame_mbs_only_flag = true;
  bool frame_cropping_flag = false;
  uint32_t frame_crop_left_offset = 0;
  uint32_t frame_crop_right_offset = 0;
  uint32_t frame_crop_top_offset = 0;
  uint32_t frame_crop_bottom_offset = 0;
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

// Reads an SPS from its RBSP (the bytes after the NAL header, emulation prevention removed).
// Everything up to and including the aspect fields must read well; what follows them (timing,
// HRD) is taken where it reads well and left empty otherwise.
Expected<SequenceParameterSet, SpsError> ParseSequenceParameterSet(std::span<const uint8_t> rbsp);

// The coded picture: whole macroblocks (a frame of two fields where frame_mbs_only_flag is 0).
PictureSize CodedSize(const SequenceParameterSet& sps);
// The picture shown: the coded one less the cropping.
PictureSize CroppedSize(const SequenceParameterSet& sps);

// Reads the SPS of `unit` (an H.264 NAL unit of type 7) and finds its aspect field.
Expected<SpsReading, SpsError> ReadSps(const nal::SpsUnit& unit);

}  // namespace quadrel::avc
