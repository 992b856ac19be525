/*
 * Translates the aspect and frame-rate codes of a sequence header into names, chooses the aspect
 * code a stream should change to, and computes the sample aspect a code stands for. Version 1 is
 * the one value singled out; any other is handled as MPEG-2. The version has to accompany the
 * code, since codes from 2 up describe a pel's shape in one and the whole picture's in the other.
 */
#include "core/mpeg/CodeTables.h"

#include <cmath>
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
  // Placeholders match as well: "(15)" returns 15. The miss value 16 lies outside the 4-bit range,
  // so it cannot be mistaken for a code.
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

int32_t AutomaticTargetForDisplay(int32_t mpeg_version, uint8_t current_aspect,
                                  double display_aspect) {
  if (mpeg_version == 1) {
    return AutomaticTarget(mpeg_version, current_aspect);
  }
  constexpr double kTolerance = 0.03;
  const auto near = [display_aspect](double nominal) {
    // The tolerance is relative: 4:3 accepts about 1.293 to 1.373 and 16:9 about 1.724 to 1.831.
    // The bands do not overlap, so the order of the two tests does not matter.
    return std::fabs(display_aspect / nominal - 1.0) <= kTolerance;
  };
  if (near(4.0 / 3.0)) {
    return 3;
  }
  if (near(16.0 / 9.0)) {
    return 2;
  }
  return current_aspect;
}

Ratio MpegSampleAspect(int32_t mpeg_version, int32_t code, uint32_t width, uint32_t height) {
  if (code == 1) {
    return {1, 1};
  }
  if (mpeg_version == 1) {
    // A pel's height to its width, codes 2 to 14, in ten-thousandths.
    constexpr std::array<uint32_t, 16> kPelAspect = {0,     10000, 6735,  7031, 7615,  8055,
                                                     8437,  8935,  9375,  9815, 10255, 10695,
                                                     11250, 11575, 12015, 0};
    // The mask keeps the index inside the table for any code, and the range test below then
    // discards codes outside 0 to 15. Code 8 has 9375, so the result is 10000:9375, or 16:15.
    const uint32_t pel = kPelAspect[static_cast<size_t>(code) & 15u];
    return code >= 0 && code < 16 ? Reduced(10000, pel) : Ratio{};
  }
  // MPEG-2: the display aspect of the whole picture, as height x display width : width x height.
  constexpr std::array<std::array<uint32_t, 2>, 5> kDisplayAspect = {
      {{0, 0}, {1, 1}, {4, 3}, {16, 9}, {221, 100}}};
  if (code < 2 || code > 4) {
    return {};
  }
  const auto& display = kDisplayAspect[static_cast<size_t>(code)];
  // For code 3 at 720 x 576 this is 16 x 576 : 9 x 720, which is 64:45. Widening to 64 bits first
  // keeps the products from wrapping.
  return Reduced(uint64_t{display[0]} * height, uint64_t{display[1]} * width);
}

}  // namespace quadrel
