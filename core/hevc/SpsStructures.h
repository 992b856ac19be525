// The structures an HEVC SPS holds before and after its aspect fields, each read past with the
// bounds the standard sets on what it counts: profile_tier_level(), scaling_list_data(), the
// short-term reference picture sets (st_ref_pic_set(), whose inter prediction needs the sets
// before it), and the VUI after its aspect fields with hrd_parameters(). A reader that ends or
// meets a value out of its bounds is left failed, or the function answers false. Pure; one thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/nal/RbspReader.h"

namespace quadrel::hevc {

// profile_tier_level(1, max_sub_layers_minus1): the general profile and level, and the
// sub-layers' flags and fields.
struct ProfileTierLevel {
  uint8_t general_profile_idc = 0;
  uint8_t general_level_idc = 0;
};
ProfileTierLevel ReadProfileTierLevel(nal::RbspReader& reader, uint32_t max_sub_layers_minus1);

// scaling_list_data(). False when a value is out of its range.
bool SkipScalingListData(nal::RbspReader& reader);

// The short-term reference picture sets of an SPS, read one after the other: each may be
// predicted from the one before it, so the delta picture order counts of every set are kept.
class ShortTermRefPicSets {
public:
  // A set holds at most this many pictures of each direction (sps_max_dec_pic_buffering_minus1
  // is at most 15).
  static constexpr uint32_t kMaxPictures = 16;

  // st_ref_pic_set(index), for index 0, 1, ... in turn. False when a value is out of its range.
  bool Read(nal::RbspReader& reader, uint32_t index);

private:
  struct Set {
    std::array<int32_t, kMaxPictures> negative{};  // DeltaPocS0, nearest first
    std::array<int32_t, kMaxPictures> positive{};  // DeltaPocS1, nearest first
    uint32_t num_negative = 0;
    uint32_t num_positive = 0;
    uint32_t num_delta_pocs() const { return num_negative + num_positive; }
  };
  bool ReadExplicit(nal::RbspReader& reader, Set& set);
  bool ReadPredicted(nal::RbspReader& reader, const Set& reference, Set& set);

  static constexpr uint32_t kMaxSets = 64;  // num_short_term_ref_pic_sets
  std::array<Set, kMaxSets> sets_{};
};

// What the VUI says after its aspect fields.
struct VuiTail {
  std::optional<uint32_t> vui_num_units_in_tick;  // with the time scale, when both are not 0
  uint32_t vui_time_scale = 0;
  std::optional<uint64_t> bit_rate;  // bits per second: the NAL HRD's (else the VCL HRD's)
};
// The VUI from overscan_info_present_flag on, through the timing info and its HRD parameters of
// the highest sub-layer; what does not read well is left empty.
VuiTail ReadVuiTail(nal::RbspReader& reader, uint32_t max_sub_layers_minus1);

}  // namespace quadrel::hevc
