// The aspect an MP4 or QuickTime movie declares for its video track besides the stream's, and the
// fields that hold it:
// - the pixel-aspect box (pasp) of the sample entry: hSpacing:vSpacing is the sample aspect
//   itself; players take it before the stream's.
// - the track header's width (tkhd, 16.16): most writers put the display width there (the picture
//   width times the sample aspect), some (in QuickTime movies) the coded width. Where it declares
//   the display width of the aspect shown, it takes the new one's; the height stays, and the width
//   stays the width under a rotation matrix, which turns the picture after.
// - QuickTime's track aperture modes (tapt): the clean and production apertures' widths are
//   display widths, scaled with the aspect; the encoded pixels' size stays.
// A box that is missing stays missing: nothing is inserted, no size changes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/container/ContainerField.h"
#include "core/media/Ratio.h"
#include "core/mp4/Movie.h"

namespace quadrel::mp4 {

// The sample aspect the track declares for a picture of `width` x `height`: the pixel-aspect
// box's, else that of a track header whose width is not the picture's (a display width at the
// picture's height); 0:0 where it declares none.
Ratio DeclaredSampleAspect(const VideoTrackBoxes& track, uint32_t width, uint32_t height);

// The track's aspect fields with the values they take for `plan`, in file order.
std::vector<ContainerField> AspectFieldsOf(const VideoTrackBoxes& track, const AspectPlan& plan);

}  // namespace quadrel::mp4
