// Start codes: the prefix 00 00 01 and one code byte, as MPEG's system and video layers and the
// byte streams of NAL units all write them. StartCode() gives all four bytes as the 32-bit word a
// byte-by-byte window holds.
#pragma once

#include <cstdint>

namespace quadrel {

inline constexpr uint32_t kStartCodeBytes = 4;  // 00 00 01 and the code byte

constexpr uint32_t StartCode(uint8_t code) {
  return 0x00000100u | code;
}

}  // namespace quadrel
