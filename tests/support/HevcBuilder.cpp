/*
 * Writes HEVC parameter sets bit by bit from plain fields, and wraps them into NAL units and a
 * configuration record. HevcSpsRbsp walks the fields in the order of the standard's syntax, and
 * each Write helper adds one nested structure to the same BitWriter, so the order of the calls is
 * the format itself. It can also report where aspect_ratio_idc falls, which WithHevcAspectAt uses
 * to search for fields that put it at a wanted bit of a byte. HevcNal adds the unit header and the
 * emulation prevention to a finished payload.
 */
#include "tests/support/HevcBuilder.h"

#include <stdexcept>

namespace quadrel::test {
namespace {

constexpr uint8_t kVpsType = 32;
constexpr uint8_t kSpsType = 33;
constexpr uint8_t kPpsType = 34;
constexpr uint8_t kAudType = 35;
constexpr uint8_t kIdrType = 19;  // IDR_W_RADL

// general_profile_space 0, tier 0, profile_idc, the compatibility flags of Main, progressive and
// frame-only, no other constraint: the 88 bits before the level.
void WriteProfile(BitWriter& w, uint8_t profile_idc) {
  w.Bits(0, 2).Flag(false).Bits(profile_idc, 5);
  // The flags are numbered from the top bit, so 0x60000000 sets flags 1 and 2.
  w.Bits(0x60000000, 32);                           // general_profile_compatibility_flag[1], [2]
  w.Flag(true).Flag(false).Flag(false).Flag(true);  // progressive, interlaced, non-packed, frame
  w.Bits(0, 32).Bits(0, 11).Bits(0, 1);             // 43 constraint bits, one more
}

void WriteProfileTierLevel(BitWriter& w, uint8_t max_sub_layers_minus1,
                           const std::vector<HevcSpsFields::SubLayer>& sub_layers) {
  WriteProfile(w, 1);
  // A level is written as thirty times its number: 93 for 3.1, and 90 for the sub-layers' 3.0.
  w.Bits(93, 8);  // general_level_idc: 3.1
  // The list may be shorter than the number of sub-layers, and those beyond its end take the
  // default fields.
  const auto sub_layer = [&sub_layers](size_t i) {
    return i < sub_layers.size() ? sub_layers[i] : HevcSpsFields::SubLayer{};
  };
  for (uint8_t i = 0; i < max_sub_layers_minus1; ++i) {
    w.Flag(sub_layer(i).profile_present).Flag(sub_layer(i).level_present);
  }
  if (max_sub_layers_minus1 > 0) {
    // The reserved pairs fill the flags up to eight pairs, 16 bits in all: two sub-layers write 2
    // pairs of flags and 6 reserved pairs.
    for (int i = max_sub_layers_minus1; i < 8; ++i) {
      w.Bits(0, 2);  // reserved_zero_2bits
    }
  }
  // The presence flags of all sub-layers come before the first sub-layer's data, so this cannot be
  // merged into the loop above.
  for (uint8_t i = 0; i < max_sub_layers_minus1; ++i) {
    const HevcSpsFields::SubLayer layer = sub_layer(i);
    if (layer.profile_present) {
      WriteProfile(w, 1);
    }
    if (layer.level_present) {
      w.Bits(90, 8);  // sub_layer_level_idc
    }
  }
}

void WriteScalingListData(BitWriter& w, const std::vector<HevcSpsFields::ScalingList>& lists) {
  size_t k = 0;
  for (int size_id = 0; size_id < 4; ++size_id) {
    // The largest size has lists only for matrices 0 and 3. `k` counts straight through them, so
    // `lists` holds up to 6 + 6 + 6 + 2 = 20 entries in coding order, and entries past its end are
    // defaults.
    for (int matrix_id = 0; matrix_id < 6; matrix_id += size_id == 3 ? 3 : 1, ++k) {
      const HevcSpsFields::ScalingList list =
          k < lists.size() ? lists[k] : HevcSpsFields::ScalingList{};
      w.Flag(list.pred_mode_flag);
      if (!list.pred_mode_flag) {
        w.Ue(list.pred_matrix_id_delta);
        continue;
      }
      // Only the 16x16 and 32x32 lists carry a separate DC coefficient.
      if (size_id > 1) {
        w.Se(list.dc_coef_minus8);
      }
      // The number of deltas is not coded, so the caller must give what a reader expects: 16 for
      // the 4x4 lists, 64 for the larger ones.
      for (const int32_t delta : list.delta_coefs) {
        w.Se(delta);
      }
    }
  }
}

void WriteRefPicSet(BitWriter& w, const HevcSpsFields::RefPicSet& set, size_t index) {
  // The first set has no earlier one to be predicted from, so the syntax has no flag for it, and
  // `delta_rps` must stay unset there.
  if (index != 0) {
    w.Flag(set.delta_rps.has_value());  // inter_ref_pic_set_prediction_flag
  }
  if (set.delta_rps) {
    const int32_t delta = *set.delta_rps;
    // Written as a sign and the absolute value less one: -3 gives a set flag and 2. The difference
    // must therefore not be 0.
    w.Flag(delta < 0).Ue(static_cast<uint32_t>((delta < 0 ? -delta : delta) - 1));
    size_t k = 0;
    for (const bool used : set.used_by_curr_pic) {
      w.Flag(used);
      if (!used) {
        // `use_delta` has one entry for each picture that is not used, not one for each picture;
        // at() throws when it holds too few.
        w.Flag(set.use_delta.at(k++));
      }
    }
    return;
  }
  w.Ue(static_cast<uint32_t>(set.negative_minus1.size()));
  w.Ue(static_cast<uint32_t>(set.positive_minus1.size()));
  for (const uint32_t delta : set.negative_minus1) {
    w.Ue(delta).Flag(true);  // used_by_curr_pic_s0_flag
  }
  for (const uint32_t delta : set.positive_minus1) {
    w.Ue(delta).Flag(true);  // used_by_curr_pic_s1_flag
  }
}

void WriteWindow(BitWriter& w, const HevcSpsFields::Window& window) {
  w.Ue(window.left).Ue(window.right).Ue(window.top).Ue(window.bottom);
}

void WriteHrd(BitWriter& w, const HevcSpsFields& fields) {
  // WriteVui calls this only when `nal_hrd` is set, and only inside the timing branch, where the
  // syntax has room for it.
  const HevcSpsFields::Hrd& hrd = *fields.nal_hrd;
  w.Flag(true).Flag(false);                  // nal_hrd_parameters_present_flag, vcl_...
  w.Flag(false);                             // sub_pic_hrd_params_present_flag
  w.Bits(hrd.bit_rate_scale, 4).Bits(4, 4);  // cpb_size_scale
  w.Bits(23, 5).Bits(23, 5).Bits(23, 5);     // the three delay lengths
  // The same rates are repeated for each sub-layer, the highest included.
  for (int i = 0; i <= fields.sps_max_sub_layers_minus1; ++i) {
    // With the fixed rate flag set, the syntax goes straight to the duration, and neither the
    // within-sequence flag nor the low-delay flag is written.
    w.Flag(true).Ue(0);  // fixed_pic_rate_general_flag, elemental_duration_in_tc_minus1
    // The count is stored less one, so the list needs at least one rate.
    w.Ue(static_cast<uint32_t>(hrd.bit_rate_value_minus1.size() - 1));  // cpb_cnt_minus1
    for (const uint32_t value : hrd.bit_rate_value_minus1) {
      w.Ue(value).Ue(1000).Flag(false);  // cpb_size_value_minus1, cbr_flag
    }
  }
}

void WriteVui(BitWriter& w, const HevcSpsFields& fields, uint64_t* aspect_bit) {
  w.Flag(fields.aspect_ratio_idc.has_value());
  if (fields.aspect_ratio_idc) {
    // Noted just before the eight bits of aspect_ratio_idc go in, so it is the position of their
    // first bit. It stays untouched when the field is absent.
    if (aspect_bit != nullptr) {
      *aspect_bit = w.bit_count();
    }
    w.Bits(*fields.aspect_ratio_idc, 8);
    // 255 is the extended case, and the sample aspect ratio follows as two 16-bit numbers only
    // then.
    if (*fields.aspect_ratio_idc == 255) {
      w.Bits(fields.sar_width, 16).Bits(fields.sar_height, 16);
    }
  }
  w.Flag(false);  // overscan_info_present_flag
  w.Flag(fields.video_signal_type_present_flag);
  if (fields.video_signal_type_present_flag) {
    w.Bits(5, 3).Flag(false).Flag(true).Bits(0x010101, 24);  // unspecified format, BT.709
  }
  w.Flag(false);                          // chroma_loc_info_present_flag
  w.Flag(false).Flag(false).Flag(false);  // neutral chroma, field_seq, frame_field_info
  w.Flag(fields.default_display_window.has_value());
  if (fields.default_display_window) {
    WriteWindow(w, *fields.default_display_window);
  }
  w.Flag(fields.timing.has_value());
  if (fields.timing) {
    w.Bits(fields.timing->num_units_in_tick, 32).Bits(fields.timing->time_scale, 32);
    w.Flag(false);  // vui_poc_proportional_to_timing_flag
    w.Flag(fields.nal_hrd.has_value());
    if (fields.nal_hrd) {
      WriteHrd(w, fields);
    }
  }
  w.Flag(false);  // bitstream_restriction_flag
}

Bytes HevcSpsRbsp(const HevcSpsFields& fields, uint64_t* aspect_bit) {
  BitWriter w;
  w.Bits(0, 4).Bits(fields.sps_max_sub_layers_minus1, 3).Flag(true);  // vps id 0, nesting
  WriteProfileTierLevel(w, fields.sps_max_sub_layers_minus1, fields.sub_layers);
  w.Ue(fields.sps_seq_parameter_set_id).Ue(fields.chroma_format_idc);
  if (fields.chroma_format_idc == 3) {
    w.Flag(fields.separate_colour_plane_flag);
  }
  w.Ue(fields.pic_width_in_luma_samples).Ue(fields.pic_height_in_luma_samples);
  w.Flag(fields.conformance_window.has_value());
  if (fields.conformance_window) {
    WriteWindow(w, *fields.conformance_window);
  }
  w.Ue(0).Ue(0);  // bit depths 8
  w.Ue(fields.log2_max_pic_order_cnt_lsb_minus4);
  w.Flag(fields.sps_sub_layer_ordering_info_present_flag);
  // Without ordering info for each sub-layer, only the highest one's values are written. With
  // three sub-layers the loop runs once, for index 2, instead of three times.
  const int first =
      fields.sps_sub_layer_ordering_info_present_flag ? 0 : fields.sps_max_sub_layers_minus1;
  for (int i = first; i <= fields.sps_max_sub_layers_minus1; ++i) {
    w.Ue(fields.sps_max_dec_pic_buffering_minus1).Ue(2).Ue(0);  // reorder 2, latency none
  }
  w.Ue(0).Ue(3).Ue(0).Ue(3).Ue(4).Ue(4);  // 8..64 coding blocks, 4..32 transforms, depths 4
  w.Flag(fields.scaling_lists.has_value());
  if (fields.scaling_lists) {
    w.Flag(true);  // sps_scaling_list_data_present_flag
    WriteScalingListData(w, *fields.scaling_lists);
  }
  w.Flag(false).Flag(true);  // amp_enabled_flag, sample_adaptive_offset_enabled_flag
  w.Flag(fields.pcm.has_value());
  if (fields.pcm) {
    w.Bits(fields.pcm->bit_depth_luma_minus1, 4).Bits(fields.pcm->bit_depth_chroma_minus1, 4);
    w.Ue(fields.pcm->log2_min_minus3).Ue(fields.pcm->log2_diff_max_min).Flag(false);
  }
  w.Ue(static_cast<uint32_t>(fields.short_term_ref_pic_sets.size()));
  for (size_t i = 0; i < fields.short_term_ref_pic_sets.size(); ++i) {
    WriteRefPicSet(w, fields.short_term_ref_pic_sets[i], i);
  }
  w.Flag(fields.long_term_ref_pic_poc_lsb.has_value());
  if (fields.long_term_ref_pic_poc_lsb) {
    w.Ue(static_cast<uint32_t>(fields.long_term_ref_pic_poc_lsb->size()));
    for (const uint32_t lsb : *fields.long_term_ref_pic_poc_lsb) {
      // The width follows from the field written earlier: a value of 4 there makes each of these 8
      // bits wide. Changing that field therefore moves what comes after by more than its own
      // code's length.
      w.Bits(lsb, static_cast<int>(fields.log2_max_pic_order_cnt_lsb_minus4 + 4)).Flag(true);
    }
  }
  w.Flag(true).Flag(true);  // sps_temporal_mvp_enabled_flag, strong_intra_smoothing_enabled_flag
  w.Flag(fields.vui_parameters_present_flag);
  if (fields.vui_parameters_present_flag) {
    WriteVui(w, fields, aspect_bit);
  }
  // Given bytes take the place of the extension flag and the trailing bits, so they must bring
  // their own ending. They start on a byte boundary.
  if (fields.after_vui.empty()) {
    w.Flag(false);  // sps_extension_present_flag
    w.TrailingBits();
  } else {
    w.Align();
    for (const uint8_t byte : fields.after_vui) {
      w.Bits(byte, 8);
    }
  }
  return w.bytes();
}

}  // namespace

Bytes HevcSpsRbsp(const HevcSpsFields& fields) {
  return HevcSpsRbsp(fields, nullptr);
}

// Builds the whole payload just to learn the position, counted in bits from its start. The answer
// is 0 when the fields write no aspect_ratio_idc.
uint64_t HevcSpsAspectBit(const HevcSpsFields& fields) {
  uint64_t bit = 0;
  HevcSpsRbsp(fields, &bit);
  return bit;
}

// Tries field values until the position modulo 8 equals `offset`, which must be 0 to 7, and
// returns the first match. The parameter set id and the picture order count length of the result
// may differ from those given. The offset also holds in the finished unit, since the header and
// the escaping add whole bytes.
HevcSpsFields WithHevcAspectAt(HevcSpsFields fields, uint32_t offset) {
  // PCM's fields are eleven bits: with or without them, the two codes' lengths (odd each) reach
  // every bit of a byte.
  using Pcm = std::optional<HevcSpsFields::Pcm>;
  const Pcm given = fields.pcm;
  // The caller's own PCM choice is tried first and changed only if it cannot reach the offset.
  for (const Pcm& pcm : {given, given ? Pcm() : Pcm(HevcSpsFields::Pcm{})}) {
    fields.pcm = pcm;
    for (uint32_t id = 0; id <= 15; ++id) {
      // The code lengths add up in steps of two: values 0 and 0 take 1 + 1 = 2 bits, 1 and 0 take
      // 3 + 1 = 4, 1 and 1 take 6, 3 and 1 take 8.
      for (uint32_t log2 = 0; log2 <= 12; ++log2) {
        fields.sps_seq_parameter_set_id = id;
        fields.log2_max_pic_order_cnt_lsb_minus4 = log2;
        if (HevcSpsAspectBit(fields) % 8 == offset) {
          return fields;
        }
      }
    }
  }
  throw std::logic_error("no field lengths put aspect_ratio_idc there");
}

Bytes HevcNal(uint8_t type, const Bytes& rbsp, uint8_t layer, uint8_t temporal_id_plus1) {
  // The header's two bytes hold a zero bit, six bits of type, six of layer and three of temporal
  // id. The layer's top bit ends the first byte. Type 33 in layer 0 with `temporal_id_plus1` 1
  // gives 0x42 0x01.
  Bytes unit = {static_cast<uint8_t>(type << 1 | layer >> 5),
                static_cast<uint8_t>((layer & 0x1F) << 3 | temporal_id_plus1)};
  // Only the payload is escaped, so that no start code can appear inside it.
  const Bytes escaped = EscapeRbsp(rbsp);
  unit.insert(unit.end(), escaped.begin(), escaped.end());
  return unit;
}

Bytes HevcSpsNal(const HevcSpsFields& fields) {
  return HevcNal(kSpsType, HevcSpsRbsp(fields));
}

Bytes HevcAccessUnitDelimiter() {
  return HevcNal(kAudType, {0x50});  // pic_type 2, trailing bits
}

Bytes HevcVps(uint8_t max_sub_layers_minus1) {
  BitWriter w;
  w.Bits(0, 4).Flag(true).Flag(true).Bits(0, 6);  // id 0, base layer internal and available
  w.Bits(max_sub_layers_minus1, 3).Flag(true).Bits(0xFFFF, 16);
  WriteProfileTierLevel(w, max_sub_layers_minus1, {});
  // With the flag off, just one set of ordering values follows.
  w.Flag(false);              // vps_sub_layer_ordering_info_present_flag
  w.Ue(4).Ue(2).Ue(0);        // of the highest sub-layer
  w.Bits(0, 6).Ue(0);         // vps_max_layer_id, vps_num_layer_sets_minus1
  w.Flag(false).Flag(false);  // vps_timing_info_present_flag, vps_extension_flag
  w.TrailingBits();
  return HevcNal(kVpsType, w.bytes());
}

Bytes HevcPps() {
  return HevcNal(kPpsType, {0xC1, 0x72, 0xB4, 0x62, 0x40});
}

Bytes HevcSliceNal(size_t count, uint8_t seed) {
  Bytes unit = HevcNal(kIdrType, {});
  uint32_t state = seed;
  for (size_t i = 0; i < count; ++i) {
    // The unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on every platform.
    state = state * 1103515245u + 12345u;
    // The bytes run from 1 to 255 and are never zero, so no start code can arise and they are
    // added without escaping. Seed 0 gives state 12345, whose upper half is 0, so the first byte
    // is 1.
    unit.push_back(static_cast<uint8_t>(1 + (state >> 16) % 255));
  }
  return unit;
}

// Lays out a fixed head, the number of arrays, then the units, each behind a 16-bit length. The
// head does not follow from `units`; only its last byte varies, with the size of the length fields
// less one in its low two bits, so 4 gives 0x0F.
Bytes HevcConfigurationRecord(const std::vector<Bytes>& units, uint32_t length_size) {
  Bytes record = {0x01, 0x01,
                  0x60, 0x00,
                  0x00, 0x00,
                  0x90, 0x00,
                  0x00, 0x00,
                  0x00, 0x00,
                  0x5D, 0xF0,
                  0x00, 0xFC,
                  0xFD, 0xF8,
                  0xF8, 0x00,
                  0x00, static_cast<uint8_t>(0x0C | (length_size - 1))};
  // One array per run of units of one type.
  std::vector<std::vector<const Bytes*>> arrays;
  for (const Bytes& unit : units) {
    const uint8_t type = (unit.at(0) >> 1) & 0x3F;
    // Only neighbours are grouped, so the order of `units` is kept: two SPS with a PPS between
    // them give three arrays. at() throws on an empty unit.
    if (arrays.empty() || ((arrays.back().front()->at(0) >> 1) & 0x3F) != type) {
      arrays.emplace_back();
    }
    arrays.back().push_back(&unit);
  }
  record.push_back(static_cast<uint8_t>(arrays.size()));
  for (const auto& array : arrays) {
    // The top bit says that the array holds all units of its type, and the type fills the low six
    // bits: an SPS array starts with 0xA1.
    record.push_back(static_cast<uint8_t>(0x80 | ((array.front()->at(0) >> 1) & 0x3F)));
    record.push_back(static_cast<uint8_t>(array.size() >> 8));
    record.push_back(static_cast<uint8_t>(array.size()));
    for (const Bytes* unit : array) {
      // Lengths are big-endian in two bytes, so a unit may have at most 65535 bytes.
      record.push_back(static_cast<uint8_t>(unit->size() >> 8));
      record.push_back(static_cast<uint8_t>(unit->size()));
      record.insert(record.end(), unit->begin(), unit->end());
    }
  }
  return record;
}

}  // namespace quadrel::test
