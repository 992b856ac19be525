/*
 * Derives the sample aspect a track's boxes declare and, for a plan, lists the fields that hold it
 * with their new values. Each field starts with its new value equal to the old one, and that
 * changes only where the plan has a known target and a nonzero width. Fields are gathered by kind,
 * then sorted by file position.
 */
#include "core/mp4/TrackShape.h"

#include <algorithm>
#include <cmath>

namespace quadrel::mp4 {
namespace {

constexpr uint64_t kOne = 65536;  // 1.0 in 16.16
constexpr uint32_t kFractionBits = 16;

uint64_t Distance(uint64_t a, uint64_t b) {
  return a > b ? a - b : b - a;
}

// width x num / den in 16.16, rounded to the nearest unit (a half up), as writers compute the
// display width.
uint64_t DisplayWidth(uint32_t width, Ratio sample) {
  const uint64_t product = uint64_t{width} * sample.num;
  const uint64_t whole = product / sample.den;
  const uint64_t rest = product % sample.den;
  // The whole part is split off first so that only the smaller remainder is scaled by 65536. A
  // width of 720 at 40:33 gives 28800 / 33 = 872, rest 24, and a fraction of 47663, about 872.727
  // pixels. A zero sample.den would divide by zero.
  return whole * kOne + (rest * kOne + sample.den / 2) / sample.den;
}

// Whether a track header's size (16.16) is the display size of the picture at `shown`, to a
// pixel.
bool DeclaresDisplayWidth(const VideoTrackBoxes& track, const AspectPlan& plan, Ratio shown) {
  return Distance(track.display_width->value, DisplayWidth(plan.width, shown)) <= kOne &&
         Distance(track.display_height, uint64_t{plan.height} * kOne) <= kOne;
}

// An aperture's display width (16.16) taken from the aspect `from` to `to`; whole pixels stay
// whole.
uint64_t Rescaled(uint64_t value, Ratio from, Ratio to) {
  const double factor = to.value() / from.value();
  // Rounds in pixels here and in 1/65536 pixels below: a whole 853 at a factor of 0.75 is 639.75
  // and becomes 640.0.
  if (value % kOne == 0) {
    return static_cast<uint64_t>(std::llround(static_cast<double>(value / kOne) * factor)) * kOne;
  }
  return static_cast<uint64_t>(std::llround(static_cast<double>(value) * factor));
}

ContainerField WordOf(const char* name, const WordField& word) {
  return {name, word.position, 4, word.value, word.value, 0};
}

// Keeps the field's value where the new one would not fit its 32 bits.
void Set(ContainerField& field, uint64_t value) {
  if (value <= UINT32_MAX) {
    field.new_value = value;
  }
}

}  // namespace

Ratio DeclaredSampleAspect(const VideoTrackBoxes& track, uint32_t width, uint32_t height) {
  const std::optional<PixelAspectBox>& pasp = track.entry.pixel_aspect;
  if (pasp) {
    return Reduced(pasp->h_spacing, pasp->v_spacing);
  }
  // The comparison of widths means something only at the picture's own height. A 720 x 576 picture
  // with a 1024 x 576 header yields 1024:720, which is 64:45; a header width within a pixel of 720
  // counts as the coded width and declares nothing.
  if (!track.display_width || width == 0 || height == 0 ||
      Distance(track.display_height, uint64_t{height} * kOne) > kOne ||
      Distance(track.display_width->value, uint64_t{width} * kOne) <= kOne) {
    return {};
  }
  return Approximated(uint64_t{track.display_width->value} * height,
                      uint64_t{width} * track.display_height);
}

std::vector<ContainerField> AspectFieldsOf(const VideoTrackBoxes& track, const AspectPlan& plan) {
  std::vector<ContainerField> fields;
  const bool change = plan.target.known() && plan.width != 0;
  const Ratio shown = plan.shown.known() ? plan.shown : Ratio{1, 1};  // none shown: square
  if (track.display_width) {
    ContainerField field = WordOf("tkhd width", *track.display_width);
    field.fraction_bits = kFractionBits;
    // For a 720-wide picture shown at 16:15 the header must hold about 768, so a stored 720 stays.
    // Shown at 1:1, a stored 720 passes and takes the target's width.
    if (change && DeclaresDisplayWidth(track, plan, shown)) {
      Set(field, DisplayWidth(plan.width, plan.target));
    }
    fields.push_back(field);
  }
  const auto aperture = [&](const char* name, const std::optional<WordField>& width) {
    if (width) {
      ContainerField field = WordOf(name, *width);
      field.fraction_bits = kFractionBits;
      if (change) {
        // Scaled by the ratio of the aspects, not computed from plan.width, because an aperture's
        // width may differ from the picture's.
        Set(field, Rescaled(width->value, shown, plan.target));
      }
      fields.push_back(field);
    }
  };
  aperture("tapt clef width", track.clean_aperture_width);
  aperture("tapt prof width", track.production_aperture_width);
  if (const std::optional<PixelAspectBox>& pasp = track.entry.pixel_aspect) {
    ContainerField h_spacing = WordOf("pasp hSpacing", {pasp->position, pasp->h_spacing});
    ContainerField v_spacing = WordOf("pasp vSpacing", {pasp->position + 4, pasp->v_spacing});
    // Compared in reduced form, so a box holding 32:30 keeps its numbers when the target is 16:15.
    if (change && Reduced(pasp->h_spacing, pasp->v_spacing) != plan.target) {
      h_spacing.new_value = plan.target.num;
      v_spacing.new_value = plan.target.den;
    }
    fields.push_back(h_spacing);
    fields.push_back(v_spacing);
  }
  std::sort(fields.begin(), fields.end(), [](const ContainerField& a, const ContainerField& b) {
    return a.position < b.position;
  });
  return fields;
}

}  // namespace quadrel::mp4
