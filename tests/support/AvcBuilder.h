// Builds H.264 parameter sets and byte streams bit by bit for tests, so that a test shows the
// fields it feeds: a bit writer with Exp-Golomb codes, an SPS from its fields, emulation
// prevention, and Annex B streams of NAL units.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/TestFiles.h"

namespace quadrel::test {

class BitWriter {
public:
  BitWriter& Bits(uint64_t value, int count);
  BitWriter& Flag(bool value) { return Bits(value ? 1 : 0, 1); }
  BitWriter& Ue(uint32_t value);
  BitWriter& Se(int32_t value);
  // rbsp_trailing_bits: a one, then zeros to the byte's end.
  BitWriter& TrailingBits();
  // Zeros to the byte's end.
  BitWriter& Align();

  uint64_t bit_count() const { return bits_; }
  // The bytes written; a last byte begun is filled with zeros.
  const Bytes& bytes() const { return bytes_; }

private:
  Bytes bytes_;
  uint64_t bits_ = 0;
};

// The fields of an SPS as a test sets them; what is not set is as a Main-profile encoder
// writes it for a progressive 4:2:0 picture.
struct SpsFields {
  uint8_t profile_idc = 77;
  uint8_t constraint_set_flags = 0x40;
  uint8_t level_idc = 40;
  uint32_t seq_parameter_set_id = 0;
  // High profiles (100 and the others that carry them):
  uint32_t chroma_format_idc = 1;
  bool separate_colour_plane_flag = false;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  // seq_scaling_matrix_present_flag when not empty: 8 lists (12 for 4:4:4), each empty (not
  // present) or its delta_scale values.
  std::vector<std::vector<int32_t>> scaling_lists;

  uint32_t log2_max_frame_num_minus4 = 0;
  uint32_t pic_order_cnt_type = 0;
  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 2;
  std::vector<int32_t> offset_for_ref_frame;  // pic_order_cnt_type 1
  uint32_t max_num_ref_frames = 1;
  uint32_t pic_width_in_mbs_minus1 = 44;         // 720
  uint32_t pic_height_in_map_units_minus1 = 29;  // 480
  bool frame_mbs_only_flag = true;
  bool direct_8x8_inference_flag = true;
  struct Crop {
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
  };
  std::optional<Crop> crop;

  bool vui_parameters_present_flag = true;
  std::optional<uint8_t> aspect_ratio_idc = 1;  // empty: aspect_ratio_info_present_flag 0
  uint16_t sar_width = 0;                       // with 255
  uint16_t sar_height = 0;
  struct Timing {
    uint32_t num_units_in_tick = 1;
    uint32_t time_scale = 50;
  };
  std::optional<Timing> timing;
  struct Hrd {
    uint32_t bit_rate_scale = 0;
    std::vector<uint32_t> bit_rate_value_minus1 = {0};
  };
  std::optional<Hrd> nal_hrd;
  // The RBSP after the VUI: empty for the trailing bits an encoder writes; otherwise these
  // bytes, byte-aligned, instead (for units no encoder writes).
  Bytes after_vui;
};

// The SPS's RBSP (no header, no emulation prevention).
Bytes SpsRbsp(const SpsFields& fields);
// The RBSP bit where SpsRbsp writes aspect_ratio_idc (the fields has one).
uint64_t SpsAspectBit(const SpsFields& fields);
// `fields` with the lengths of its fields before aspect_ratio_idc chosen (picture order count type
// 0 or 2, seq_parameter_set_id, log2_max_frame_num_minus4) so that the field starts at bit
// `offset` (0-7) of a byte.
SpsFields WithAspectAt(SpsFields fields, uint32_t offset);
// A camcorder's 1440 x 1080 picture (1088 coded, 8 rows cropped) at `aspect_ratio_idc`.
SpsFields HdSpsFields(uint8_t aspect_ratio_idc);
// The RBSP with an emulation-prevention byte after every two zero bytes that a byte 00-03
// follows.
Bytes EscapeRbsp(const Bytes& rbsp);
// A NAL unit: its header byte, then the escaped RBSP.
Bytes NalUnit(uint8_t header, const Bytes& rbsp);
// The SPS NAL unit (header 0x67).
Bytes SpsNal(const SpsFields& fields);

// Annex B: each unit after 00 00 00 01.
Bytes AnnexB(const std::vector<Bytes>& units);
// NAL units each after a length of `length_size` bytes, as MP4 samples and Matroska blocks hold
// them.
Bytes LengthPrefixed(const std::vector<Bytes>& units, uint32_t length_size = 4);
// Stand-ins for the other units of a stream: an access unit delimiter, and a slice of `count`
// bytes of picture data (no zero bytes in it).
Bytes AccessUnitDelimiter();
Bytes SliceNal(size_t count, uint8_t seed = 1);

}  // namespace quadrel::test
