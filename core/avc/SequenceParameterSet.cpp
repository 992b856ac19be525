/*
 * Reads an H.264 SPS bit by bit, in stream order, into one SequenceParameterSet. The syntax has no
 * field offsets, so each value must be consumed even when it is not kept, and one wrong length
 * shifts all that follows. ReadSps strips the header and emulation prevention,
 * ParseSequenceParameterSet reads the fields, and CodedSize and CroppedSize derive the picture
 * from them. Errors up to the aspect fields reject the SPS; ReadVuiTail can only leave its
 * optional results empty.
 */
#include "core/avc/SequenceParameterSet.h"

#include "core/avc/NalUnit.h"
#include "core/nal/NalUnit.h"
#include "core/nal/RbspReader.h"
#include "core/nal/SpsCommon.h"

namespace quadrel::avc {
namespace {

using nal::RbspReader;

// Bounds on fields the standard bounds, and on the picture size: 4096 macroblocks (65,536
// luma samples) each way is far beyond every level.
constexpr uint32_t kMaxSpsId = 31;
constexpr uint32_t kMaxChromaFormatIdc = 3;
constexpr uint32_t kMaxBitDepthMinus8 = 6;
constexpr uint32_t kMaxLog2Minus4 = 12;
constexpr uint32_t kMaxPicOrderCntType = 2;
constexpr uint32_t kMaxRefFramesInCycle = 255;
// Compared with the minus1 fields, so 4095 is the largest value let through. CodedSize then gives
// at most 65,536 across and 131,072 down, which fits 32 bits.
constexpr uint32_t kMaxSizeInMbs = 4096;
constexpr uint32_t kMaxChromaLocType = 5;
constexpr uint32_t kMaxCpbCount = 32;
constexpr int32_t kMinDeltaScale = -128;
constexpr int32_t kMaxDeltaScale = 127;
constexpr int kMacroblockSize = 16;

// The profiles whose SPS carries chroma_format_idc, bit depths and scaling lists.
bool HasChromaFields(uint8_t profile_idc) {
  switch (profile_idc) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
      return true;
    default:
      return false;
  }
}

// scaling_list(): only read past, the values are not kept. False when a delta is out of range.
bool SkipScalingList(RbspReader& reader, int size) {
  int last_scale = 8;
  int next_scale = 8;
  for (int j = 0; j < size; ++j) {
    // After next_scale becomes 0 the stream holds no more deltas for this list. Reading on would
    // take bits of the next field.
    if (next_scale != 0) {
      const int32_t delta_scale = reader.Se();
      if (delta_scale < kMinDeltaScale || delta_scale > kMaxDeltaScale) {
        return false;
      }
      // Adding 256 keeps the dividend positive for negative deltas. From a last_scale of 8, a
      // delta of -8 gives 256 % 256 = 0 and ends the deltas.
      next_scale = (last_scale + delta_scale + 256) % 256;
    }
    last_scale = next_scale == 0 ? last_scale : next_scale;
  }
  return true;
}

// hrd_parameters(): the bit rate of its highest SchedSelIdx, or empty when it does not read well.
std::optional<uint64_t> ReadHrdBitRate(RbspReader& reader) {
  const uint32_t cpb_cnt_minus1 = reader.Ue();
  // Checked before the loop, so a damaged count cannot set its length.
  if (reader.failed() || cpb_cnt_minus1 >= kMaxCpbCount) {
    return std::nullopt;
  }
  const uint32_t bit_rate_scale = reader.Bits(4);
  reader.Bits(4);  // cpb_size_scale
  uint64_t bit_rate = 0;
  for (uint32_t i = 0; i <= cpb_cnt_minus1; ++i) {
    const uint32_t bit_rate_value_minus1 = reader.Ue();
    reader.Ue();    // cpb_size_value_minus1
    reader.Flag();  // cbr_flag
    // Overwritten on each pass, so the last entry's rate remains. A value of 15,624 with scale 0
    // gives 15,625 << 6 = 1,000,000 bits per second. The shift is at most 21, so the result fits
    // 64 bits.
    bit_rate = (uint64_t{bit_rate_value_minus1} + 1) << (6 + bit_rate_scale);
  }
  reader.Bits(20);  // the four delay and offset lengths
  if (reader.failed()) {
    return std::nullopt;
  }
  return bit_rate;
}

// The VUI after the aspect fields, through the HRD parameters.
void ReadVuiTail(RbspReader& reader, SequenceParameterSet& sps) {
  if (reader.Flag()) {  // overscan_info_present_flag
    reader.Flag();      // overscan_appropriate_flag
  }
  if (reader.Flag()) {    // video_signal_type_present_flag
    reader.Bits(3);       // video_format
    reader.Flag();        // video_full_range_flag
    if (reader.Flag()) {  // colour_description_present_flag
      reader.Bits(24);    // colour_primaries, transfer_characteristics, matrix_coefficients
    }
  }
  if (reader.Flag()) {  // chroma_loc_info_present_flag
    // Top field, then bottom field; the second is read only when the first is in range. Returning
    // here leaves both the frame rate and the bit rate empty.
    if (reader.Ue() > kMaxChromaLocType || reader.Ue() > kMaxChromaLocType) {
      return;
    }
  }
  if (reader.Flag()) {  // timing_info_present_flag
    FrameRate rate;
    rate.num_units_in_tick = reader.Bits(32);
    rate.time_scale = reader.Bits(32);
    reader.Flag();  // fixed_frame_rate_flag
    if (reader.failed()) {
      return;
    }
    // A zero tick would make fps() divide by zero, and a zero time scale would give a rate of 0.
    if (rate.num_units_in_tick != 0 && rate.time_scale != 0) {
      sps.frame_rate = rate;
    }
  }
  std::optional<uint64_t> nal_bit_rate;
  if (reader.Flag()) {  // nal_hrd_parameters_present_flag
    nal_bit_rate = ReadHrdBitRate(reader);
    // Without a well-read NAL HRD the position of the VCL flag is unknown, so reading stops. A
    // frame rate already stored stays.
    if (!nal_bit_rate) {
      return;
    }
  }
  std::optional<uint64_t> vcl_bit_rate;
  if (reader.Flag()) {  // vcl_hrd_parameters_present_flag
    vcl_bit_rate = ReadHrdBitRate(reader);
  }
  // Running out of data in the VCL HRD drops the NAL rate as well.
  if (!reader.failed()) {
    sps.bit_rate = nal_bit_rate ? nal_bit_rate : vcl_bit_rate;
  }
}

// From profile_idc to the picture size fields. False when a field is out of its range.
bool ReadUpToSize(RbspReader& reader, SequenceParameterSet& sps) {
  sps.profile_idc = static_cast<uint8_t>(reader.Bits(8));
  sps.constraint_set_flags = static_cast<uint8_t>(reader.Bits(8));
  sps.level_idc = static_cast<uint8_t>(reader.Bits(8));
  sps.seq_parameter_set_id = reader.Ue();
  if (sps.seq_parameter_set_id > kMaxSpsId) {
    return false;
  }
  // For other profiles the defaults stand: 4:2:0 and 8-bit samples.
  if (HasChromaFields(sps.profile_idc)) {
    sps.chroma_format_idc = reader.Ue();
    if (sps.chroma_format_idc > kMaxChromaFormatIdc) {
      return false;
    }
    if (sps.chroma_format_idc == 3) {
      sps.separate_colour_plane_flag = reader.Flag();
    }
    sps.bit_depth_luma_minus8 = reader.Ue();
    sps.bit_depth_chroma_minus8 = reader.Ue();
    if (sps.bit_depth_luma_minus8 > kMaxBitDepthMinus8 ||
        sps.bit_depth_chroma_minus8 > kMaxBitDepthMinus8) {
      return false;
    }
    reader.Flag();  // qpprime_y_zero_transform_bypass_flag
    sps.seq_scaling_matrix_present_flag = reader.Flag();
    if (sps.seq_scaling_matrix_present_flag) {
      // 4:4:4 has four more 8x8 lists. The first six lists are 4x4 with 16 entries, the rest 8x8
      // with 64.
      const int lists = sps.chroma_format_idc != 3 ? 8 : 12;
      for (int i = 0; i < lists && !reader.failed(); ++i) {
        if (reader.Flag() && !SkipScalingList(reader, i < 6 ? 16 : 64)) {
          return false;
        }
      }
    }
  }
  sps.log2_max_frame_num_minus4 = reader.Ue();
  sps.pic_order_cnt_type = reader.Ue();
  if (sps.log2_max_frame_num_minus4 > kMaxLog2Minus4 ||
      sps.pic_order_cnt_type > kMaxPicOrderCntType) {
    return false;
  }
  // Type 2 sends no fields of its own here.
  if (sps.pic_order_cnt_type == 0) {
    if (reader.Ue() > kMaxLog2Minus4) {  // log2_max_pic_order_cnt_lsb_minus4
      return false;
    }
  } else if (sps.pic_order_cnt_type == 1) {
    reader.Flag();                       // delta_pic_order_always_zero_flag
    reader.Se();                         // offset_for_non_ref_pic
    reader.Se();                         // offset_for_top_to_bottom_field
    const uint32_t cycle = reader.Ue();  // num_ref_frames_in_pic_order_cnt_cycle
    if (cycle > kMaxRefFramesInCycle) {
      return false;
    }
    for (uint32_t i = 0; i < cycle && !reader.failed(); ++i) {
      reader.Se();  // offset_for_ref_frame[i]
    }
  }
  sps.max_num_ref_frames = reader.Ue();
  reader.Flag();  // gaps_in_frame_num_value_allowed_flag
  sps.pic_width_in_mbs_minus1 = reader.Ue();
  sps.pic_height_in_map_units_minus1 = reader.Ue();
  sps.frame_mbs_only_flag = reader.Flag();
  // True does not mean that the data sufficed; the caller also tests reader.failed().
  return sps.pic_width_in_mbs_minus1 < kMaxSizeInMbs &&
         sps.pic_height_in_map_units_minus1 < kMaxSizeInMbs;
}

// The luma samples one unit of frame_crop_*_offset stands for, across and down.
PictureSize CropUnit(const SequenceParameterSet& sps) {
  // Separately coded colour planes are cropped like monochrome, in single samples across. For
  // 4:2:0 with fields the unit is 2 by 4: 34 map units give 2 * 34 * 16 = 1088 rows, and a bottom
  // offset of 2 removes 8, leaving 1080.
  const uint32_t chroma_array_type = sps.separate_colour_plane_flag ? 0 : sps.chroma_format_idc;
  const uint32_t field_factor = sps.frame_mbs_only_flag ? 1 : 2;
  switch (chroma_array_type) {
    case 1:  // 4:2:0
      return {2, 2 * field_factor};
    case 2:  // 4:2:2
      return {2, field_factor};
    default:  // monochrome, 4:4:4
      return {1, field_factor};
  }
}

}  // namespace

Expected<SequenceParameterSet, SpsError> ParseSequenceParameterSet(std::span<const uint8_t> rbsp) {
  RbspReader reader(rbsp);
  SequenceParameterSet sps;
  const auto fail = [&reader]() {
    // Truncation is reported first, since a value read past the end may be out of range merely
    // because its bits were absent.
    return MakeUnexpected(reader.failed() ? SpsError::kTruncated : SpsError::kInvalid);
  };
  if (!ReadUpToSize(reader, sps) || reader.failed()) {
    return fail();
  }
  if (!sps.frame_mbs_only_flag) {
    reader.Flag();  // mb_adaptive_frame_field_flag
  }
  reader.Flag();  // direct_8x8_inference_flag
  sps.frame_cropping_flag = reader.Flag();
  if (sps.frame_cropping_flag) {
    sps.frame_crop_left_offset = reader.Ue();
    sps.frame_crop_right_offset = reader.Ue();
    sps.frame_crop_top_offset = reader.Ue();
    sps.frame_crop_bottom_offset = reader.Ue();
    const PictureSize unit = CropUnit(sps);
    const PictureSize coded = CodedSize(sps);
    // Summed in 64 bits because two large offsets could wrap in 32 and pass the test below. That
    // test also keeps the subtractions in CroppedSize from going below 1.
    const uint64_t across =
        uint64_t{unit.width} * (uint64_t{sps.frame_crop_left_offset} + sps.frame_crop_right_offset);
    const uint64_t down = uint64_t{unit.height} *
                          (uint64_t{sps.frame_crop_top_offset} + sps.frame_crop_bottom_offset);
    if (!reader.failed() && (across >= coded.width || down >= coded.height)) {
      return fail();  // nothing left to show
    }
  }
  sps.vui_parameters_present_flag = reader.Flag();
  if (sps.vui_parameters_present_flag) {
    nal::ReadVuiSar(reader, sps);
  }
  // Must stay ahead of ReadVuiTail, which may exhaust the reader without making the SPS unusable.
  if (reader.failed()) {
    return fail();
  }
  if (sps.vui_parameters_present_flag) {
    ReadVuiTail(reader, sps);
  }
  return sps;
}

PictureSize CodedSize(const SequenceParameterSet& sps) {
  const uint32_t map_unit_rows = sps.frame_mbs_only_flag ? 1 : 2;
  return {(sps.pic_width_in_mbs_minus1 + 1) * kMacroblockSize,
          map_unit_rows * (sps.pic_height_in_map_units_minus1 + 1) * kMacroblockSize};
}

Expected<SpsReading, SpsError> ReadSps(const nal::SpsUnit& unit) {
  if (unit.nal.size() <= kNalHeaderBytes) {
    return MakeUnexpected(SpsError::kTruncated);
  }
  const nal::Rbsp rbsp = nal::ExtractRbsp(unit.nal, kNalHeaderBytes);
  const auto sps = ParseSequenceParameterSet(rbsp.bytes);
  if (!sps) {
    return MakeUnexpected(sps.error());
  }
  // The RBSP goes along with the fields because aspect_ratio_idc_bit counts RBSP bits, while the
  // unit still contains its header and emulation-prevention bytes.
  return nal::ReadingOf(unit, rbsp, kNalHeaderBytes, sps.value(), CodedSize(sps.value()),
                        CroppedSize(sps.value()));
}

PictureSize CroppedSize(const SequenceParameterSet& sps) {
  PictureSize size = CodedSize(sps);
  if (!sps.frame_cropping_flag) {
    return size;
  }
  const PictureSize unit = CropUnit(sps);
  // Relies on offsets that ParseSequenceParameterSet has accepted; larger ones would wrap the
  // unsigned result.
  size.width -= unit.width * (sps.frame_crop_left_offset + sps.frame_crop_right_offset);
  size.height -= unit.height * (sps.frame_crop_top_offset + sps.frame_crop_bottom_offset);
  return size;
}

}  // namespace quadrel::avc
