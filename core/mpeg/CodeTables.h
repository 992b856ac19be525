// Display names for the 4-bit codes of a video sequence header.
#pragma once

#include <array>
#include <cstdint>

#include "core/media/Ratio.h"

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

// The same rule for a picture shown at `display_aspect` (width over height) whatever its code
// says, as where a container declares the aspect players show. MPEG-2: a picture within 3 % of
// 4:3 gets 3 (16:9), one within 3 % of 16:9 gets 2 (4:3), any other keeps `current_aspect`.
int32_t AutomaticTargetForDisplay(int32_t mpeg_version, uint8_t current_aspect,
                                  double display_aspect);

// The sample aspect (a sample's width to its height) that aspect code `code` gives a picture of
// `width` x `height`: MPEG-2's display aspects over the picture, MPEG-1's pel aspect ratios (a
// pel's height to its width, to four decimals) turned over. 0:0 for the forbidden and reserved
// codes.
Ratio MpegSampleAspect(int32_t mpeg_version, int32_t code, uint32_t width, uint32_t height);

}  // namespace quadrel
