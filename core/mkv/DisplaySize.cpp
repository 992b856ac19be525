/*
 * Works out the sample aspect a track's display size gives its pixels and, in the other direction,
 * the display size that shows a planned aspect. Both start from the pixel size PictureOf picks and
 * count a missing display element as that pixel size. DisplayFields turns the planned sample
 * aspect into a display aspect and has SetDisplayAspect fit it into the bytes the elements already
 * have. ShowsTarget judges the outcome by DeclaredSampleAspect, so rounding is measured on the
 * ratio the track would then declare.
 */
#include "core/mkv/DisplaySize.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quadrel::mkv {
namespace {

constexpr uint64_t kDisplayUnitUnknown = 4;
// A display width rounded to a whole number shows the aspect to within this.
constexpr double kShownTolerance = 0.01;

// The track's picture: its pixel size, else the stream's.
struct Picture {
  uint64_t width = 0;
  uint64_t height = 0;
};

Picture PictureOf(const TrackEntry& track, uint32_t width, uint32_t height) {
  return {track.pixel_width != 0 ? track.pixel_width : width,
          track.pixel_height != 0 ? track.pixel_height : height};
}

// One byte holds up to 255, two up to 65535. Sizes from 8 bytes up are let through before the
// shift, since shifting a 64-bit value by 64 is undefined. Zero is refused because
// DeclaredSampleAspect reads a zero display size as no aspect at all.
bool Fits(const UnsignedField& field, uint64_t value) {
  return value != 0 && (field.size >= 8 || value < uint64_t{1} << (8 * field.size));
}

// The old value stands in as the new one too, so a field that SetDisplayAspect leaves alone keeps
// its value.
ContainerField FieldOf(const char* name, const UnsignedField& field) {
  return {name, field.position, field.size, field.value, field.value, 0};
}

// Sets the display size to `dar` (a width to a height) within the elements' bytes, in the first
// way that holds: the width for the height kept, the height for the width kept (each exact), the
// ratio itself scaled towards the picture, else the width rounded.
void SetDisplayAspect(const TrackEntry& track, Picture picture, Ratio dar, ContainerField* width,
                      ContainerField* height) {
  const uint64_t shown_width = width != nullptr ? width->value : picture.width;
  const uint64_t shown_height = height != nullptr ? height->value : picture.height;
  if (shown_width * dar.den == shown_height * dar.num) {
    return;  // it shows that aspect already
  }
  // For 1920x1080 shown and a `dar` of 4:3, 1080 * 4 / 3 is 1440 without remainder, so the width
  // becomes 1440.
  if (width != nullptr && shown_height * dar.num % dar.den == 0 &&
      Fits(*track.display_width, shown_height * dar.num / dar.den)) {
    width->new_value = shown_height * dar.num / dar.den;
    return;
  }
  // For 720x480 and 16:9 the width would be 853.33, but 720 * 9 / 16 is exactly 405, so the height
  // changes instead.
  if (height != nullptr && shown_width * dar.den % dar.num == 0 &&
      Fits(*track.display_height, shown_width * dar.den / dar.num)) {
    height->new_value = shown_width * dar.den / dar.num;
    return;
  }
  if (width != nullptr && height != nullptr) {
    // For 853x480 and 16:9 neither side divides evenly; the scale is 480 / 9 = 53, giving 848x477.
    // Where that is too large for the bytes, the bare 16x9 is tried. The scale is at least 1, so
    // neither value becomes zero by it.
    const uint64_t scale = shown_height / dar.den != 0 ? shown_height / dar.den : 1;
    for (const uint64_t k : {scale, uint64_t{1}}) {
      if (Fits(*track.display_width, k * dar.num) && Fits(*track.display_height, k * dar.den)) {
        width->new_value = k * dar.num;
        height->new_value = k * dar.den;
        return;
      }
    }
  }
  if (width != nullptr) {
    // Adding half the divisor rounds to nearest: 480 lines at 16:9 give (7680 + 4) / 9 = 853. If
    // this does not fit either, the old values stay.
    const uint64_t rounded = (shown_height * dar.num + dar.den / 2) / dar.den;
    if (Fits(*track.display_width, rounded)) {
      width->new_value = rounded;
    }
  }
}

}  // namespace

Ratio DeclaredSampleAspect(const TrackEntry& track, uint32_t width, uint32_t height) {
  const Picture picture = PictureOf(track, width, height);
  if (track.display_unit == kDisplayUnitUnknown || picture.width == 0 || picture.height == 0) {
    return {};
  }
  const uint64_t display_width = track.display_width ? track.display_width->value : picture.width;
  const uint64_t display_height =
      track.display_height ? track.display_height->value : picture.height;
  // With all four sizes within 32 bits, the two products below cannot overflow 64 bits.
  if (display_width == 0 || display_height == 0 || display_width > UINT32_MAX ||
      display_height > UINT32_MAX || picture.width > UINT32_MAX || picture.height > UINT32_MAX) {
    return {};
  }
  // Display aspect divided by pixel aspect: 720x576 pixels shown at 1024x576 give 589824:414720,
  // which is 64:45.
  return Approximated(display_width * picture.height, display_height * picture.width);
}

std::vector<ContainerField> DisplayFields(const TrackEntry& track, const AspectPlan& plan) {
  std::vector<ContainerField> fields;
  std::optional<ContainerField> width;
  std::optional<ContainerField> height;
  if (track.display_width) {
    width = FieldOf("DisplayWidth", *track.display_width);
  }
  if (track.display_height) {
    height = FieldOf("DisplayHeight", *track.display_height);
  }
  const Picture picture = PictureOf(track, plan.width, plan.height);
  if (plan.target.known() && picture.width != 0 && picture.width <= UINT32_MAX &&
      picture.height != 0 && picture.height <= UINT32_MAX && (width || height)) {
    // The reverse of DeclaredSampleAspect: 720x576 pixels with a target of 64:45 give 46080:25920,
    // a display aspect of 16:9.
    const Ratio dar =
        Approximated(picture.width * plan.target.num, picture.height * plan.target.den);
    SetDisplayAspect(track, picture, dar, width ? &*width : nullptr, height ? &*height : nullptr);
  }
  // The list copies both fields, so it has to be built after SetDisplayAspect has changed them.
  for (const std::optional<ContainerField>& field : {width, height}) {
    if (field) {
      fields.push_back(*field);
    }
  }
  // The elements may stand in either order in the file, so they are sorted by position.
  std::sort(fields.begin(), fields.end(), [](const ContainerField& a, const ContainerField& b) {
    return a.position < b.position;
  });
  return fields;
}

bool ShowsTarget(const TrackEntry& track, const AspectPlan& plan) {
  // Without a target there is nothing to miss, and with an unknown unit the display size does not
  // decide the aspect.
  if (!plan.target.known() || track.display_unit == kDisplayUnitUnknown) {
    return true;
  }
  TrackEntry changed = track;
  for (const ContainerField& field : DisplayFields(track, plan)) {
    auto& element = field.position == track.display_width->position ? changed.display_width
                                                                    : changed.display_height;
    element->value = field.new_value;
  }
  const Ratio shown = DeclaredSampleAspect(changed, plan.width, plan.height);
  // A width of 853 for 720x480 pixels shows 1.1847 against a target of 32:27 (1.1852), well within
  // the tolerance.
  return shown.known() && std::abs(shown.value() / plan.target.value() - 1.0) <= kShownTolerance;
}

}  // namespace quadrel::mkv
