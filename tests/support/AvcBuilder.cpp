/*
 * Turns field values into H.264 bits and wraps the result as NAL units and streams. An SPS is
 * written in syntax order through one BitWriter, and no field carries a marker of where it starts,
 * so a write moved or left out shifts everything behind it. The finished RBSP is escaped, gets its
 * header byte and is then framed with start codes or lengths. The aspect ratio helpers run the
 * same writer just to measure, so their bit positions count from the start of the RBSP, before the
 * header and escaping are added.
 */
#include "tests/support/AvcBuilder.h"

#include <stdexcept>

namespace quadrel::test {

BitWriter& BitWriter::Bits(uint64_t value, int count) {
  // The highest of the `count` bits goes out first. A count of 0 writes nothing, which Ue relies
  // on for value 0.
  for (int i = count - 1; i >= 0; --i) {
    if (bits_ % 8 == 0) {
      bytes_.push_back(0);
    }
    if ((value >> i) & 1u) {
      bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80u >> (bits_ % 8)));
    }
    ++bits_;
  }
  return *this;
}

BitWriter& BitWriter::Ue(uint32_t value) {
  // Widened first so that the largest 32-bit value plus one does not wrap to 0. Value 4 gives code
  // 5 (binary 101), so length is 2 and the output is 00101.
  const uint64_t code = uint64_t{value} + 1;
  int length = 0;
  while ((code >> length) > 1) {
    ++length;
  }
  Bits(0, length);
  return Bits(code, length + 1);
}

BitWriter& BitWriter::Se(int32_t value) {
  const int64_t v = value;
  // Positive values take the odd codes, zero and negative ones the even: 1 becomes 1, -1 becomes
  // 2, 2 becomes 3.
  return Ue(static_cast<uint32_t>(v > 0 ? 2 * v - 1 : -2 * v));
}

BitWriter& BitWriter::TrailingBits() {
  Flag(true);
  return Align();
}

BitWriter& BitWriter::Align() {
  while (bits_ % 8 != 0) {
    Flag(false);
  }
  return *this;
}

namespace {

bool HasChromaFields(uint8_t profile_idc) {
  for (const int high : {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135}) {
    if (profile_idc == high) {
      return true;
    }
  }
  return false;
}

void WriteHrd(BitWriter& w, const SpsFields::Hrd& hrd) {
  // The count is stored minus one, so the list needs at least one entry; an empty one would wrap.
  w.Ue(static_cast<uint32_t>(hrd.bit_rate_value_minus1.size() - 1));
  w.Bits(hrd.bit_rate_scale, 4).Bits(4, 4);  // cpb_size_scale
  for (const uint32_t value : hrd.bit_rate_value_minus1) {
    w.Ue(value).Ue(1000).Flag(false);  // cpb_size_value_minus1, cbr_flag
  }
  w.Bits(23, 5).Bits(23, 5).Bits(23, 5).Bits(24, 5);
}

void WriteVui(BitWriter& w, const SpsFields& fields, uint64_t* aspect_bit) {
  w.Flag(fields.aspect_ratio_idc.has_value());
  if (fields.aspect_ratio_idc) {
    // Taken after the presence flag, so it names the first bit of the value itself. Without an
    // aspect ratio it is left as the caller set it.
    if (aspect_bit != nullptr) {
      *aspect_bit = w.bit_count();
    }
    w.Bits(*fields.aspect_ratio_idc, 8);
    if (*fields.aspect_ratio_idc == 255) {
      w.Bits(fields.sar_width, 16).Bits(fields.sar_height, 16);
    }
  }
  w.Flag(false).Flag(false).Flag(false);  // overscan, video signal type, chroma location
  w.Flag(fields.timing.has_value());
  if (fields.timing) {
    w.Bits(fields.timing->num_units_in_tick, 32).Bits(fields.timing->time_scale, 32).Flag(true);
  }
  w.Flag(fields.nal_hrd.has_value());
  if (fields.nal_hrd) {
    WriteHrd(w, *fields.nal_hrd);
  }
  w.Flag(false);  // vcl_hrd_parameters_present_flag
  // The syntax has this flag when either HRD is present; the VCL one is never written here, so the
  // NAL one alone decides.
  if (fields.nal_hrd) {
    w.Flag(false);  // low_delay_hrd_flag
  }
  w.Flag(false).Flag(false);  // pic_struct_present_flag, bitstream_restriction_flag
}

Bytes SpsRbsp(const SpsFields& fields, uint64_t* aspect_bit) {
  BitWriter w;
  w.Bits(fields.profile_idc, 8).Bits(fields.constraint_set_flags, 8).Bits(fields.level_idc, 8);
  w.Ue(fields.seq_parameter_set_id);
  if (HasChromaFields(fields.profile_idc)) {
    w.Ue(fields.chroma_format_idc);
    if (fields.chroma_format_idc == 3) {
      w.Flag(fields.separate_colour_plane_flag);
    }
    w.Ue(fields.bit_depth_luma_minus8).Ue(fields.bit_depth_chroma_minus8).Flag(false);
    w.Flag(!fields.scaling_lists.empty());
    for (const std::vector<int32_t>& list : fields.scaling_lists) {
      w.Flag(!list.empty());
      // As scaling_list() reads them: no more deltas once the next scale is 0.
      int32_t next_scale = 8;
      for (size_t j = 0; j < list.size() && next_scale != 0; ++j) {
        w.Se(list[j]);
        // Adding 256 keeps the sum from going negative for deltas down to -128. A first delta of
        // -8 gives (8 - 8 + 256) % 256 = 0, so that list ends after one code.
        next_scale = (next_scale + list[j] + 256) % 256;
      }
    }
  }
  w.Ue(fields.log2_max_frame_num_minus4).Ue(fields.pic_order_cnt_type);
  if (fields.pic_order_cnt_type == 0) {
    w.Ue(fields.log2_max_pic_order_cnt_lsb_minus4);
  } else if (fields.pic_order_cnt_type == 1) {
    w.Flag(false).Se(0).Se(0).Ue(static_cast<uint32_t>(fields.offset_for_ref_frame.size()));
    for (const int32_t offset : fields.offset_for_ref_frame) {
      w.Se(offset);
    }
  }
  w.Ue(fields.max_num_ref_frames).Flag(false);
  w.Ue(fields.pic_width_in_mbs_minus1).Ue(fields.pic_height_in_map_units_minus1);
  w.Flag(fields.frame_mbs_only_flag);
  if (!fields.frame_mbs_only_flag) {
    w.Flag(false);  // mb_adaptive_frame_field_flag
  }
  w.Flag(fields.direct_8x8_inference_flag);
  w.Flag(fields.crop.has_value());
  if (fields.crop) {
    w.Ue(fields.crop->left).Ue(fields.crop->right).Ue(fields.crop->top).Ue(fields.crop->bottom);
  }
  w.Flag(fields.vui_parameters_present_flag);
  if (fields.vui_parameters_present_flag) {
    WriteVui(w, fields, aspect_bit);
  }
  if (fields.after_vui.empty()) {
    w.TrailingBits();
  } else {
    // These bytes replace the stop bit too; aligning first makes them appear unshifted in the
    // output.
    w.Align();
    for (const uint8_t byte : fields.after_vui) {
      w.Bits(byte, 8);
    }
  }
  return w.bytes();
}

}  // namespace

Bytes SpsRbsp(const SpsFields& fields) {
  return SpsRbsp(fields, nullptr);
}

uint64_t SpsAspectBit(const SpsFields& fields) {
  uint64_t bit = 0;
  SpsRbsp(fields, &bit);
  return bit;
}

SpsFields HdSpsFields(uint8_t aspect_ratio_idc) {
  SpsFields fields;
  fields.pic_width_in_mbs_minus1 = 89;
  fields.pic_height_in_map_units_minus1 = 67;
  // Cropping counts in units of two rows for a 4:2:0 frame: 68 * 16 = 1088 coded rows less 4 * 2
  // leaves 1080.
  fields.crop = SpsFields::Crop{0, 0, 0, 4};
  fields.aspect_ratio_idc = aspect_ratio_idc;
  return fields;
}

SpsFields WithAspectAt(SpsFields fields, uint32_t offset) {
  // Exp-Golomb codes have odd lengths, so changing the id and log2 moves the field by an even
  // number of bits. Type 2 takes 3 bits where type 0 with its extra lsb field takes an even
  // number, and this reaches the other half of the offsets.
  for (const uint32_t poc_type : {0u, 2u}) {
    for (uint32_t id = 0; id <= 31; ++id) {
      for (uint32_t log2 = 0; log2 <= 12; ++log2) {
        fields.pic_order_cnt_type = poc_type;
        fields.seq_parameter_set_id = id;
        fields.log2_max_frame_num_minus4 = log2;
        if (SpsAspectBit(fields) % 8 == offset) {
          return fields;
        }
      }
    }
  }
  throw std::logic_error("no field lengths put aspect_ratio_idc there");
}

Bytes EscapeRbsp(const Bytes& rbsp) {
  Bytes out;
  int zeros = 0;
  for (const uint8_t byte : rbsp) {
    if (zeros >= 2 && byte <= 0x03) {
      out.push_back(0x03);
      // The inserted byte breaks the run, so counting restarts: 00 00 00 00 becomes 00 00 03 00
      // 00.
      zeros = 0;
    }
    out.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return out;
}

Bytes NalUnit(uint8_t header, const Bytes& rbsp) {
  Bytes unit = {header};
  const Bytes escaped = EscapeRbsp(rbsp);
  unit.insert(unit.end(), escaped.begin(), escaped.end());
  return unit;
}

Bytes SpsNal(const SpsFields& fields) {
  return NalUnit(0x67, SpsRbsp(fields));
}

Bytes AnnexB(const std::vector<Bytes>& units) {
  Bytes stream;
  for (const Bytes& unit : units) {
    stream.insert(stream.end(), {0x00, 0x00, 0x00, 0x01});
    stream.insert(stream.end(), unit.begin(), unit.end());
  }
  return stream;
}

Bytes LengthPrefixed(const std::vector<Bytes>& units, uint32_t length_size) {
  Bytes out;
  for (const Bytes& unit : units) {
    // Big-endian, with the test before the decrement because `i` is unsigned. A size of 300 in two
    // bytes is 01 2C; a size too large for the field loses its high bytes.
    for (uint32_t i = length_size; i-- > 0;) {
      out.push_back(static_cast<uint8_t>(unit.size() >> (8 * i)));
    }
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

Bytes AccessUnitDelimiter() {
  return {0x09, 0xF0};
}

Bytes SliceNal(size_t count, uint8_t seed) {
  Bytes unit = {0x65};
  uint32_t state = seed;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    // The result lies in 1 to 255, so the data can neither form a start code nor need escaping.
    // The same seed repeats the same bytes.
    unit.push_back(static_cast<uint8_t>(1 + (state >> 16) % 255));
  }
  return unit;
}

}  // namespace quadrel::test
