/*
 * Turns a position and an elapsed time into the percent and the two progress texts, keeping
 * nothing between calls. FormatTimeText lets EstimateRemainingTime choose the unit, then picks the
 * matching format.
 */
#include "core/ProgressText.h"

#include <cstdint>

#include "core/base/TextFormat.h"

namespace quadrel {

float MatchPercent(uint64_t position, uint64_t size) {
  if (size == 0) {
    return 0.0f;
  }
  return static_cast<float>(position) / static_cast<float>(size) * 100.0f;
}

std::string FormatStatusText(float percent, const ProgressWords& words) {
  return Format(words.status.c_str(), static_cast<int>(percent));
}

template <typename Real>
RemainingTime EstimateRemainingTime(Real percent, uint32_t elapsed_seconds) {
  const Real estimate = (Real(100) - percent) / percent * static_cast<Real>(elapsed_seconds);
  uint32_t seconds = 0;
  // Tested before the cast, because converting a value outside uint32_t's range is undefined. A
  // percent above 100 makes the estimate negative and leaves 0.
  if (estimate >= Real(4294967296.0)) {
    seconds = UINT32_MAX;
  } else if (estimate > Real(0)) {
    seconds = static_cast<uint32_t>(estimate);
  }
  // 50 percent after 90 s leaves 90 s, which gives 2 minutes.
  if (seconds / 60 != 0) {
    return {true, seconds / 60 + 1};
  }
  return {false, seconds % 60};
}
template RemainingTime EstimateRemainingTime<float>(float, uint32_t);
template RemainingTime EstimateRemainingTime<double>(double, uint32_t);

std::string FormatTimeText(float percent, uint32_t elapsed_seconds, const ProgressWords& words) {
  // Written as a negation so that NaN gives the empty text too.
  if (!(percent > 1.0f)) {
    return {};
  }
  const RemainingTime remaining = EstimateRemainingTime(percent, elapsed_seconds);
  const auto minutes = static_cast<int>(elapsed_seconds / 60);
  const auto seconds = static_cast<int>(elapsed_seconds % 60);
  const std::string& format = remaining.in_minutes ? words.time_minutes : words.time_seconds;
  return Format(format.c_str(), minutes, seconds, static_cast<int>(remaining.count));
}

}  // namespace quadrel
