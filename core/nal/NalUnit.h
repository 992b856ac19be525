// NAL units as they stand in a byte stream, whatever their codec: the raw byte sequence payload
// (RBSP) under the emulation-prevention bytes, and the rule that a change of payload bytes in
// place must keep those bytes where they are. The header before the payload is the codec's (one
// byte in H.264, two in HEVC); these functions only step over it. Pure functions over
// caller-owned bytes.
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

namespace quadrel::nal {

inline constexpr uint8_t kEmulationPreventionByte = 0x03;

// The RBSP of a NAL unit (`nal` from its header on, `header_bytes` long): the bytes after the
// header with the emulation-prevention bytes dropped, and for each the index of the NAL byte it
// came from.
struct Rbsp {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> nal_index;
};
Rbsp ExtractRbsp(std::span<const uint8_t> nal, size_t header_bytes);

// The indexes of the bytes a decoder drops from `nal` as emulation prevention.
std::vector<uint32_t> EmulationPreventionIndexes(std::span<const uint8_t> nal, size_t header_bytes);

// Whether `changed`, the NAL unit `nal` (same length) with its payload bytes [first, last]
// replaced, can stand in its place: the decoder drops the same bytes from both, and no 00 00 00,
// 00 00 01 or 00 00 02, and no 00 00 03 followed by a byte above 03, is formed around the replaced
// bytes. (A new byte that would need an emulation-prevention byte, or one that makes an existing
// one superfluous or turns it into data, fails.)
bool KeepsEmulationPrevention(std::span<const uint8_t> nal, std::span<const uint8_t> changed,
                              size_t first, size_t last, size_t header_bytes);

}  // namespace quadrel::nal
