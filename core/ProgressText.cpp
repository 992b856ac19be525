#include "core/ProgressText.h"

#include <cstdint>
#include <cstdio>

namespace quadrel {

float MatchPercent(uint64_t position, uint64_t size) {
  if (size == 0) {
    return 0.0f;
  }
  return static_cast<float>(position) / static_cast<float>(size) * 100.0f;
}

std::string FormatStatusText(float percent) {
  char text[64];
  std::snprintf(text, sizeof text, "処理中(%d%%)", static_cast<int>(percent));
  return text;
}

template <typename Real>
RemainingTime EstimateRemainingTime(Real percent, uint32_t elapsed_seconds) {
  const Real estimate = (Real(100) - percent) / percent * static_cast<Real>(elapsed_seconds);
  uint32_t seconds = 0;
  if (estimate >= Real(4294967296.0)) {
    seconds = UINT32_MAX;
  } else if (estimate > Real(0)) {
    seconds = static_cast<uint32_t>(estimate);
  }
  if (seconds / 60 != 0) {
    return {true, seconds / 60 + 1};
  }
  return {false, seconds % 60};
}
template RemainingTime EstimateRemainingTime<float>(float, uint32_t);
template RemainingTime EstimateRemainingTime<double>(double, uint32_t);

std::string FormatTimeText(float percent, uint32_t elapsed_seconds) {
  if (!(percent > 1.0f)) {
    return {};
  }
  const RemainingTime remaining = EstimateRemainingTime(percent, elapsed_seconds);
  const auto minutes = static_cast<int>(elapsed_seconds / 60);
  const auto seconds = static_cast<int>(elapsed_seconds % 60);
  char text[128];
  std::snprintf(
      text, sizeof text,
      remaining.in_minutes ? "経過/残り時間 %d:%.2d/約%d分" : "経過/残り時間 %d:%.2d/約%d秒",
      minutes, seconds, static_cast<int>(remaining.count));
  return text;
}

}  // namespace quadrel
