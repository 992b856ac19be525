// The sample aspect ratios of aspect_ratio_idc (table E-1, the same in H.264 and HEVC), their
// names, the display aspect they give a picture, and the automatic target: 4:3 <-> 16:9. Pure;
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quadrel::nal {

inline constexpr uint8_t kExtendedSar = 255;  // aspect_ratio_idc: sar_width and sar_height follow

// A picture's size in luma samples.
struct PictureSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

// aspect_ratio_idc 1-16 name a sample aspect; 0 is unspecified, 17-254 reserved, 255 Extended_SAR.
inline constexpr int32_t kLastTableAspect = 16;
// AspectIdcFromName's answer for a name that is none of 0-16.
inline constexpr int32_t kNoSuchAspectIdc = 17;

struct SampleAspect {
  uint16_t width = 0;
  uint16_t height = 0;
  bool known() const { return width != 0 && height != 0; }
};

// The sample aspect an aspect_ratio_idc stands for: table E-1 for 1-16, `extended` (sar_width,
// sar_height) for 255, and none (0:0) for the others.
SampleAspect SampleAspectOf(uint8_t aspect_ratio_idc, SampleAspect extended = {});

// The name of an aspect_ratio_idc: "Unspecified(0)", "SAR 1:1(1)" ... "SAR 2:1(16)",
// "reserved(N)", "Extended_SAR W:H(255)" (with `extended`).
std::string AspectIdcName(uint8_t aspect_ratio_idc, SampleAspect extended = {});

// Width over height of the picture as shown: the cropped size times the sample aspect. Empty when
// the sample aspect is unknown.
std::optional<double> DisplayAspect(PictureSize cropped, SampleAspect sample);

// "4:3" or "16:9" for a display aspect within 3 % of one, else the ratio to 1 ("1.85:1").
std::string DisplayAspectName(double display_aspect);

// The name with the display aspect it gives the picture in front ("16:9 SAR 4:3(14)"), or the
// name alone where the sample aspect is unknown.
std::string AspectIdcText(uint8_t aspect_ratio_idc, PictureSize cropped,
                          SampleAspect extended = {});

// The code 0-16 whose name `text` is, alone or after a display aspect and one blank (as
// AspectIdcText writes it); kNoSuchAspectIdc when it is none of them.
int32_t AspectIdcFromName(const std::string& text);

// The automatic target of a stream whose aspect is an aspect_ratio_idc.
struct AspectIdcTarget {
  enum class Kind {
    kSwap,     // 4:3 <-> 16:9: `aspect_ratio_idc` is the table entry for the other shape
    kKeep,     // neither 4:3 nor 16:9 (or unknown): the target is the current value
    kNoEntry,  // 4:3 or 16:9, but no table entry gives the other shape within 3 %
  };
  Kind kind = Kind::kKeep;
  uint8_t aspect_ratio_idc = 0;
  const char* wanted = nullptr;  // kSwap, kNoEntry: the shape looked for, "16:9" or "4:3"
};

// A picture within 3 % of 4:3 gets the entry of table E-1 whose display aspect is nearest 16:9,
// and one within 3 % of 16:9 the entry nearest 4:3, when that is within 3 % (the lowest code on
// a tie). BT.601 sample aspects are meant for the 704-sample width, so 720 x 480 at 10:11 (1.36)
// counts as 4:3.
AspectIdcTarget AutomaticAspectIdc(PictureSize cropped, uint8_t aspect_ratio_idc,
                                   SampleAspect extended = {});
// The same rule for a picture shown at `display_aspect` (width over height; none where unknown)
// whatever its aspect_ratio_idc says, as where a container declares the aspect players show.
// kKeep keeps `aspect_ratio_idc`.
AspectIdcTarget AutomaticAspectIdcFor(PictureSize cropped, uint8_t aspect_ratio_idc,
                                      std::optional<double> display_aspect);

}  // namespace quadrel::nal
