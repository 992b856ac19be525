#include "core/mpeg/CodeTables.h"

#include <cstring>

namespace quadrel {

const NameTable kMpeg1AspectNames = {
    "forbidden(0)", "1:1",    "0.6735", "16:9(PAL)", "2.211:1",   "0.8055", "16:9(NTSC)", "0.8935",
    "4:3(PAL)",     "0.9815", "1.0255", "1.0695",    "4:3(NTSC)", "1.1575", "1.2015",     "(15)",
};

const NameTable kMpeg2AspectNames = {
    "forbidden(0)", "1:1",    "4:3",    "16:9",   "2.21:1", "0.8055", "0.8437", "0.8935",
    "0.9375",       "0.9815", "1.0255", "1.0695", "1.1250", "1.1575", "1.2015", "(15)",
};

const NameTable kFrameRateNames = {
    "forbidden(0)", "23.976",       "24",           "25",           "29.97",        "30",
    "50",           "59.94",        "60",           "reserved(9)",  "reserved(10)", "reserved(11)",
    "reserved(12)", "reserved(13)", "reserved(14)", "reserved(15)",
};

const NameTable& AspectNameTable(int32_t mpeg_version) {
  return mpeg_version == 1 ? kMpeg1AspectNames : kMpeg2AspectNames;
}

int32_t AspectCodeFromName(int32_t version_selector, const char* name) {
  const NameTable& table = AspectNameTable(version_selector);
  for (int32_t code = 0; code < 16; ++code) {
    if (std::strcmp(table[static_cast<size_t>(code)], name) == 0) {
      return code;
    }
  }
  return 16;
}

int32_t AutomaticTarget(int32_t mpeg_version, uint8_t current_aspect) {
  if (mpeg_version == 1) {
    return 12;  // the VideoCD 4:3 code
  }
  switch (current_aspect) {
    case 2:
      return 3;
    case 3:
      return 2;
    default:
      return current_aspect;
  }
}

}  // namespace quadrel
