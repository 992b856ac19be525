// The HEVC NAL unit header: two bytes, forbidden_zero_bit, nal_unit_type (six bits),
// nuh_layer_id (six bits) and nuh_temporal_id_plus1 (three bits). What NAL units of every codec
// share (emulation prevention, the RBSP) is in core/nal/NalUnit.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quadrel::hevc {

inline constexpr size_t kNalHeaderBytes = 2;

// nal_unit_type.
inline constexpr uint8_t kNalTypeVps = 32;  // video_parameter_set_rbsp
inline constexpr uint8_t kNalTypeSps = 33;  // seq_parameter_set_rbsp
inline constexpr uint8_t kNalTypePps = 34;  // pic_parameter_set_rbsp
inline constexpr uint8_t kNalTypeAud = 35;  // access_unit_delimiter_rbsp
inline constexpr uint8_t kNalTypePrefixSei = 39;

// forbidden_zero_bit clear.
constexpr bool IsNalHeader(uint8_t first) {
  return (first & 0x80) == 0;
}
constexpr uint8_t NalUnitType(uint8_t first) {
  return static_cast<uint8_t>((first >> 1) & 0x3F);
}
constexpr uint8_t NuhLayerId(uint8_t first, uint8_t second) {
  return static_cast<uint8_t>(((first & 0x01) << 5) | (second >> 3));
}
constexpr uint8_t NuhTemporalIdPlus1(uint8_t second) {
  return second & 0x07;
}
// Whether a unit whose header begins with `first` is an SPS (of any layer).
constexpr bool StartsSps(uint8_t first) {
  return IsNalHeader(first) && NalUnitType(first) == kNalTypeSps;
}

}  // namespace quadrel::hevc
