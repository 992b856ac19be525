// printf-style formatting into a std::string, for the texts both front ends build.
#pragma once

#include <string>

namespace quadrel {

// The text `format` prints with the given arguments, of any length.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A rate such as frames per second as the information line shows it: three decimals at most,
// without trailing zeros ("25", "29.97", "23.976").
std::string FormatRate(double rate);

}  // namespace quadrel
