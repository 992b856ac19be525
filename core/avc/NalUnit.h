// The H.264 NAL unit header: one byte, forbidden_zero_bit, nal_ref_idc and nal_unit_type. What NAL
// units of every codec share (emulation prevention, the RBSP) is in core/nal/NalUnit.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quadrel::avc {

inline constexpr uint8_t kNalTypeSps = 7;  // seq_parameter_set_rbsp
// The NAL unit header of the types handled here is one byte.
inline constexpr size_t kNalHeaderBytes = 1;

// forbidden_zero_bit clear.
constexpr bool IsNalHeader(uint8_t header) {
  return (header & 0x80) == 0;
}
constexpr uint8_t NalUnitType(uint8_t header) {
  return header & 0x1F;
}
// Whether a unit that begins with `header` is an SPS.
constexpr bool StartsSps(uint8_t header) {
  return IsNalHeader(header) && NalUnitType(header) == kNalTypeSps;
}

}  // namespace quadrel::avc
