// The fields a container keeps of its video's aspect beside the stream's own declaration (an MP4
// pixel-aspect box's spacings, a track's display width; next Matroska's display size), which
// players take before the stream's. A container names them and says the value each takes for a
// new aspect; the conversion records and writes their bytes through the one change path, as it
// does a stream's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/media/FieldChange.h"
#include "core/media/Ratio.h"

namespace quadrel {

// What a container's aspect fields are set for.
struct AspectPlan {
  uint32_t width = 0;  // the picture, as the stream gives it
  uint32_t height = 0;
  Ratio shown;   // the sample aspect players show now: the container's, else the stream's
  Ratio target;  // the target's sample aspect; 0:0 where the target names none (fields kept)
};

// One field: an unsigned number, most significant byte first, in place in the file.
struct ContainerField {
  const char* name = "";       // "pasp hSpacing", "tkhd width"
  uint64_t position = 0;       // of its first byte
  uint32_t size = 4;           // its bytes, 1 to 8
  uint64_t value = 0;          // as found
  uint64_t new_value = 0;      // for the plan's target: `value` where the field keeps it
  uint32_t fraction_bits = 0;  // 16 for a 16.16 fixed-point number
};

// The bytes of `field` that change (each a whole byte: mask 255), in file order, appended.
void AppendFieldChanges(const ContainerField& field, std::vector<FieldChange>& changes);

// The field's header list line: "%12llu %08llx %s %s", its position in decimal and hexadecimal,
// its name and its value as found ("1920", "1047.2727" for a 16.16 number with a fraction).
std::string ContainerFieldListLine(const ContainerField& field);

}  // namespace quadrel
