// The texts the engine hands to ShowMatchProgress at each matched header (UTF-8).
#pragma once

#include <cstdint>
#include <string>

namespace quadrel {

// Percent of `position` in a file of `size` bytes, in single precision: position / size * 100.
float MatchPercent(uint64_t position, uint64_t size);

// "処理中(N%)" with the percent truncated to a whole number.
std::string FormatStatusText(float percent);

// The elapsed and remaining time. Empty at 1.0 percent or less. Otherwise the remaining seconds
// are (100 - percent) / percent * elapsed, truncated; with whole minutes left the text is
// "経過/残り時間 M:SS/約N分" (N = remaining minutes + 1), else "経過/残り時間 M:SS/約N秒" (N = the
// remaining seconds). M:SS is the elapsed time; there is no hours field.
std::string FormatTimeText(float percent, uint32_t elapsed_seconds);

}  // namespace quadrel
