// The texts the engine hands to ShowMatchProgress at each matched header (UTF-8).
#pragma once

#include <cstdint>
#include <string>

namespace quadrel {

// Percent of `position` in a file of `size` bytes, in single precision: position / size * 100.
float MatchPercent(uint64_t position, uint64_t size);

// "処理中(N%)" with the percent truncated to a whole number.
std::string FormatStatusText(float percent);

// The remaining time of a run at `percent` (more than 1) after `elapsed_seconds`: the seconds
// left, (100 - percent) / percent * elapsed, are computed in the precision of Real and truncated
// (at 0 and at the largest uint32_t). With whole minutes left the estimate is in minutes, the
// minutes left + 1; otherwise it is the seconds left. The engine's progress works in float, the
// window program's restore in double; the two give different estimates at some values (3 percent
// after 900 s: 29,099 s in float, 29,100 s in double), and each keeps its own.
struct RemainingTime {
  bool in_minutes = false;
  uint32_t count = 0;  // minutes (the minutes left + 1) or seconds
};
template <typename Real>
RemainingTime EstimateRemainingTime(Real percent, uint32_t elapsed_seconds);
extern template RemainingTime EstimateRemainingTime<float>(float, uint32_t);
extern template RemainingTime EstimateRemainingTime<double>(double, uint32_t);

// The elapsed and remaining time. Empty at 1.0 percent or less. Otherwise the remaining seconds
// are (100 - percent) / percent * elapsed, truncated; with whole minutes left the text is
// "経過/残り時間 M:SS/約N分" (N = remaining minutes + 1), else "経過/残り時間 M:SS/約N秒" (N = the
// remaining seconds). M:SS is the elapsed time; there is no hours field.
std::string FormatTimeText(float percent, uint32_t elapsed_seconds);

}  // namespace quadrel
