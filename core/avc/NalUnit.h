// H.264 NAL units as they stand in a byte stream: the header byte, the raw byte sequence payload
// (RBSP) under the emulation-prevention bytes, and the rule that a change of payload bytes in
// place must keep those bytes where they are. Pure functions over caller-owned bytes.
//
// Emulation prevention: inside a NAL unit no two zero bytes may be followed by a byte 00-03
// except where the encoder put 03 there (emulation_prevention_three_byte), which the decoder drops.
// So 00 00 00, 00 00 01 and 00 00 02 never occur inside a NAL unit (a start code ends it), and
// 00 00 03 is always followed by 00-03 or by the end of the unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quadrel::avc {

inline constexpr uint8_t kNalTypeSps = 7;  // seq_parameter_set_rbsp
inline constexpr uint8_t kEmulationPreventionByte = 0x03;
// The NAL unit header of the types handled here is one byte.
inline constexpr size_t kNalHeaderBytes = 1;

// forbidden_zero_bit clear.
constexpr bool IsNalHeader(uint8_t header) {
  return (header & 0x80) == 0;
}
constexpr uint8_t NalUnitType(uint8_t header) {
  return header & 0x1F;
}

// The RBSP of a NAL unit (`nal` from its header byte on): the bytes after the header with the
// emulation-prevention bytes dropped, and for each the index of the NAL byte it came from.
struct Rbsp {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> nal_index;
};
Rbsp ExtractRbsp(std::span<const uint8_t> nal);

// The indexes of the bytes a decoder drops from `nal` as emulation prevention.
std::vector<uint32_t> EmulationPreventionIndexes(std::span<const uint8_t> nal);

// Whether `changed`, the NAL unit `nal` (same length) with its bytes [first, last] replaced, can
// stand in its place: the decoder drops the same bytes from both, and no 00 00 00, 00 00 01 or
// 00 00 02, and no 00 00 03 followed by a byte above 03, is formed around the replaced bytes. (A
// new byte that would need an emulation-prevention byte, or one that makes an existing one
// superfluous or turns it into data, fails.)
bool KeepsEmulationPrevention(std::span<const uint8_t> nal, std::span<const uint8_t> changed,
                              size_t first, size_t last);

}  // namespace quadrel::avc
