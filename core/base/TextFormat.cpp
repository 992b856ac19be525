/*
 * Builds texts with vsnprintf in two passes, one to measure and one to write, and trims rates on
 * top of that.
 */
#include "core/base/TextFormat.h"

#include <cstdarg>
#include <cstdio>

namespace quadrel {

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  // A va_list is used up by one pass, so measuring takes a copy.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
  }
  va_end(args);
  return text;
}

std::string FormatRate(double rate) {
  std::string text = Format("%.3f", rate);
  // "30.000" becomes "30." here, the point shielding the zero of 30, and then "30".
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
  return text;
}

}  // namespace quadrel
