// MPEG start codes: the prefix 00 00 01 and one code byte. Each code byte is named here once;
// StartCode() gives all four bytes as the 32-bit word a byte-by-byte window holds.
#pragma once

#include <cstdint>

namespace quadrel {

inline constexpr uint32_t kStartCodeBytes = 4;  // 00 00 01 and the code byte

// Video (sequence layer).
inline constexpr uint8_t kSequenceHeaderCode = 0xB3;
inline constexpr uint8_t kExtensionCode = 0xB5;
inline constexpr uint8_t kGroupCode = 0xB8;

// Program stream (system layer); a packet's code byte is its stream id.
inline constexpr uint8_t kProgramEndCode = 0xB9;  // four bytes, no length field
inline constexpr uint8_t kPackCode = 0xBA;
// Video streams are 0xE0-0xEF; a program stream's walk scans video stream 0 only.
inline constexpr uint8_t kVideoStreamId = 0xE0;
inline constexpr uint8_t kLastVideoStreamId = 0xEF;

constexpr uint32_t StartCode(uint8_t code) {
  return 0x00000100u | code;
}

}  // namespace quadrel
