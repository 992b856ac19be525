// printf-style formatting into a std::string, for the texts both front ends build.
#pragma once

#include <string>

namespace quadrel {

// The text `format` prints with the given arguments, of any length.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quadrel
