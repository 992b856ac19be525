// The aspect a Matroska video track declares besides the stream: its display size (DisplayWidth
// and DisplayHeight, in the unit DisplayUnit names), which players take before the stream's. Where
// both are missing the format's default applies (the display size is the pixel size: square
// pixels), unless DisplayUnit says the shape is unknown, when the stream's aspect decides.
#pragma once

#include <cstdint>
#include <vector>

#include "core/container/ContainerField.h"
#include "core/media/Ratio.h"
#include "core/mkv/Track.h"

namespace quadrel::mkv {

// The sample aspect the track declares for a picture of `width` x `height` (the stream's, where
// the track gives no pixel size); 0:0 where the stream's decides.
Ratio DeclaredSampleAspect(const TrackEntry& track, uint32_t width, uint32_t height);

// The display size elements the track has, each with the value it takes for `plan`: the new
// display aspect, within the bytes each element has (the height kept where the width alone can
// show it, else the aspect as an exact ratio); the values kept where it cannot be shown so.
std::vector<ContainerField> DisplayFields(const TrackEntry& track, const AspectPlan& plan);

// Whether the track, its display size set as DisplayFields gives it, shows the plan's target (to
// within 1 %, a rounded display width): not where the elements are missing, or too small.
bool ShowsTarget(const TrackEntry& track, const AspectPlan& plan);

}  // namespace quadrel::mkv
