// The start codes of MPEG video's sequence layer: each code byte is named here once; StartCode()
// (core/media/StartCode.h) gives all four bytes as the 32-bit word a byte-by-byte window holds.
#pragma once

#include <cstdint>

#include "core/media/StartCode.h"

namespace quadrel {

inline constexpr uint8_t kSequenceHeaderCode = 0xB3;
inline constexpr uint8_t kExtensionCode = 0xB5;
inline constexpr uint8_t kGroupCode = 0xB8;

}  // namespace quadrel
