// The start codes of MPEG's system layer (program streams, and PES packets in transport streams):
// a packet's code byte is its stream id. StartCode() (core/media/StartCode.h) gives all four bytes.
#pragma once

#include <cstdint>

#include "core/media/StartCode.h"

namespace quadrel {

inline constexpr uint8_t kProgramEndCode = 0xB9;  // four bytes, no length field
inline constexpr uint8_t kPackCode = 0xBA;
// Video streams are 0xE0-0xEF; a program stream's walk scans video stream 0 only.
inline constexpr uint8_t kVideoStreamId = 0xE0;
inline constexpr uint8_t kLastVideoStreamId = 0xEF;

}  // namespace quadrel
