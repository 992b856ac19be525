// Display names for the 4-bit codes of a video sequence header.
#pragma once

#include <array>
#include <cstdint>

namespace quadrel {

using NameTable = std::array<const char*, 16>;

// Aspect names for MPEG-1 (pel aspect ratio) and MPEG-2 (display aspect ratio), and frame-rate
// names without their unit. Indexed by the 4-bit code; constant for the whole run.
extern const NameTable kMpeg1AspectNames;
extern const NameTable kMpeg2AspectNames;
extern const NameTable kFrameRateNames;

// The aspect table a stream of the given MPEG version uses: version 1 takes the MPEG-1 table,
// every other value the MPEG-2 table.
const NameTable& AspectNameTable(int32_t mpeg_version);

// The code 0-15 whose name in the table chosen by `version_selector` equals `name` exactly
// (byte for byte, case-sensitive); 16 when no name of that table matches.
int32_t AspectCodeFromName(int32_t version_selector, const char* name);

// The automatic target of a stream of the given MPEG version whose first sequence header carries
// `current_aspect`. MPEG-1: always 12 (the VideoCD 4:3 code). MPEG-2: 2 <-> 3, any other code
// unchanged.
int32_t AutomaticTarget(int32_t mpeg_version, uint8_t current_aspect);

}  // namespace quadrel
