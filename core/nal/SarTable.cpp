/*
 * Turns an aspect code into a ratio, a display shape or a text, and searches for the code that
 * swaps one shape for the other. The conversions start from one table indexed by the code, with
 * the ratio for code 255 supplied by the caller. The swap search multiplies the cropped size by
 * the table entries and compares the results with the opposite shape, using the same relative
 * tolerance that classified the picture. No state is kept between calls.
 */
#include "core/nal/SarTable.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace quadrel::nal {
namespace {

// Table E-1, by aspect_ratio_idc.
constexpr std::array<SampleAspect, kLastTableAspect + 1> kTableE1 = {{
    {0, 0},
    {1, 1},
    {12, 11},
    {10, 11},
    {16, 11},
    {40, 33},
    {24, 11},
    {20, 11},
    {32, 11},
    {80, 33},
    {18, 11},
    {15, 11},
    {64, 33},
    {160, 99},
    {4, 3},
    {3, 2},
    {2, 1},
}};

constexpr double kFourThree = 4.0 / 3.0;
constexpr double kSixteenNine = 16.0 / 9.0;
// Relative, so 4:3 covers about 1.293 to 1.373 and 16:9 about 1.724 to 1.831; the ranges do not
// overlap, so the order of the tests does not matter.
constexpr double kTolerance = 0.03;

double Deviation(double aspect, double nominal) {
  return std::fabs(aspect / nominal - 1.0);
}

bool Near(double aspect, double nominal) {
  return Deviation(aspect, nominal) <= kTolerance;
}

}  // namespace

SampleAspect SampleAspectOf(uint8_t aspect_ratio_idc, SampleAspect extended) {
  if (aspect_ratio_idc == kExtendedSar) {
    return extended;
  }
  if (aspect_ratio_idc <= kLastTableAspect) {
    return kTableE1[aspect_ratio_idc];
  }
  return {};
}

std::string AspectIdcName(uint8_t aspect_ratio_idc, SampleAspect extended) {
  char name[48];
  if (aspect_ratio_idc == 0) {
    return "Unspecified(0)";
  }
  if (aspect_ratio_idc == kExtendedSar) {
    std::snprintf(name, sizeof name, "Extended_SAR %u:%u(255)", unsigned{extended.width},
                  unsigned{extended.height});
  } else if (aspect_ratio_idc <= kLastTableAspect) {
    const SampleAspect sample = kTableE1[aspect_ratio_idc];
    std::snprintf(name, sizeof name, "SAR %u:%u(%u)", unsigned{sample.width},
                  unsigned{sample.height}, unsigned{aspect_ratio_idc});
  } else {
    std::snprintf(name, sizeof name, "reserved(%u)", unsigned{aspect_ratio_idc});
  }
  return name;
}

std::optional<double> DisplayAspect(PictureSize cropped, SampleAspect sample) {
  if (!sample.known() || cropped.width == 0 || cropped.height == 0) {
    return std::nullopt;
  }
  return static_cast<double>(cropped.width) * sample.width /
         (static_cast<double>(cropped.height) * sample.height);
}

std::string DisplayAspectName(double display_aspect) {
  if (Near(display_aspect, kFourThree)) {
    return "4:3";
  }
  if (Near(display_aspect, kSixteenNine)) {
    return "16:9";
  }
  char name[32];
  std::snprintf(name, sizeof name, "%.2f:1", display_aspect);
  return name;
}

std::string AspectIdcText(uint8_t aspect_ratio_idc, PictureSize cropped, SampleAspect extended) {
  const std::string name = AspectIdcName(aspect_ratio_idc, extended);
  const std::optional<double> display =
      DisplayAspect(cropped, SampleAspectOf(aspect_ratio_idc, extended));
  return display ? DisplayAspectName(*display) + " " + name : name;
}

int32_t AspectIdcFromName(const std::string& text) {
  for (int32_t code = 0; code <= kLastTableAspect; ++code) {
    const std::string name = AspectIdcName(static_cast<uint8_t>(code));
    if (text == name) {
      return code;
    }
    // The name must end the text, after its first blank: in "16:9 SAR 4:3(14)" the name has 11 of
    // 16 characters, so the blank is expected at 4. Zero means there is no room for a prefix.
    const size_t prefix = text.size() >= name.size() + 1 ? text.size() - name.size() - 1 : 0;
    if (prefix > 0 && text[prefix] == ' ' && text.compare(prefix + 1, name.size(), name) == 0 &&
        text.find(' ') == prefix) {
      return code;
    }
  }
  return kNoSuchAspectIdc;
}

AspectIdcTarget AutomaticAspectIdc(PictureSize cropped, uint8_t aspect_ratio_idc,
                                   SampleAspect extended) {
  return AutomaticAspectIdcFor(cropped, aspect_ratio_idc,
                               DisplayAspect(cropped, SampleAspectOf(aspect_ratio_idc, extended)));
}

AspectIdcTarget AutomaticAspectIdcFor(PictureSize cropped, uint8_t aspect_ratio_idc,
                                      std::optional<double> display) {
  // This starting value is returned unchanged when the shape is unknown or neither of the two,
  // with `wanted` left null.
  AspectIdcTarget target{AspectIdcTarget::Kind::kKeep, aspect_ratio_idc};
  if (!display) {
    return target;
  }
  double wanted = 0.0;
  if (Near(*display, kFourThree)) {
    wanted = kSixteenNine;
    target.wanted = "16:9";
  } else if (Near(*display, kSixteenNine)) {
    wanted = kFourThree;
    target.wanted = "4:3";
  } else {
    return target;
  }
  int32_t best = 0;
  double best_deviation = 0.0;
  for (int32_t code = 1; code <= kLastTableAspect; ++code) {
    // The dereference needs a non-empty result: entries 1-16 have non-zero terms, and `cropped`
    // must have a non-zero width and height whenever `display` is near either shape.
    const double deviation =
        Deviation(*DisplayAspect(cropped, kTableE1[static_cast<size_t>(code)]), wanted);
    if (best == 0 || deviation < best_deviation) {
      best = code;
      best_deviation = deviation;
    }
  }
  // For 720 x 480 at 10:11, code 5 (40:33) gives 1.818, 2.3 % from 16:9, and is accepted. For 1920
  // x 1080 at 1:1, the nearest to 4:3 is code 3 (10:11) at 1.616, 21 % off, so there is no entry
  // and the current code stays in the result.
  if (best_deviation > kTolerance) {
    target.kind = AspectIdcTarget::Kind::kNoEntry;
    return target;
  }
  target.kind = AspectIdcTarget::Kind::kSwap;
  target.aspect_ratio_idc = static_cast<uint8_t>(best);
  return target;
}

}  // namespace quadrel::nal
