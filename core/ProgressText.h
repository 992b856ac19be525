// The texts the engine hands to ShowMatchProgress at each matched header (UTF-8). Their words
// come from the front end, which shows them in its user's language; the core holds the Japanese
// ones as the default and never translates.
#pragma once

#include <cstdint>
#include <string>

namespace quadrel {

// Percent of `position` in a file of `size` bytes, in single precision: position / size * 100.
float MatchPercent(uint64_t position, uint64_t size);

// The words of the progress texts, as printf formats. The defaults are the programs' own
// Japanese; a front end that shows another language passes them translated (a translation takes
// the same arguments in the same order).
struct ProgressWords {
  std::string status = "処理中(%d%%)";  // the whole percent (int)
  // The elapsed minutes and seconds, then the estimate (int each): in minutes or in seconds.
  std::string time_minutes = "経過/残り時間 %d:%.2d/約%d分";
  std::string time_seconds = "経過/残り時間 %d:%.2d/約%d秒";
};

// "処理中(N%)" with the percent truncated to a whole number (words.status).
std::string FormatStatusText(float percent, const ProgressWords& words = {});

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
// remaining seconds). M:SS is the elapsed time; there is no hours field. The words are
// words.time_minutes or words.time_seconds.
std::string FormatTimeText(float percent, uint32_t elapsed_seconds,
                           const ProgressWords& words = {});

}  // namespace quadrel
