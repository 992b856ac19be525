#include "cli/ConsoleText.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <iconv.h>
#include <langinfo.h>
#endif

#include <cerrno>
#include <cstring>
#include <vector>

namespace quadrel::cli {

#ifdef _WIN32

// A Windows console shows code page 932 as written, so the bytes are the same whether standard
// output is a console or redirected.
Console::Console(std::FILE* out, bool /*terminal*/) : out_(out), converter_(nullptr) {}

Console::~Console() {
  Flush();
}

std::string Console::Convert(std::string_view utf8) {
  if (utf8.empty()) {
    return std::string();
  }
  const int length = static_cast<int>(utf8.size());
  const int wide_length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (wide_length <= 0) {
    return std::string(utf8);
  }
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wide_length);
  const int cp932_length =
      WideCharToMultiByte(932, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  if (cp932_length <= 0) {
    return std::string(utf8);
  }
  std::string output(static_cast<size_t>(cp932_length), '\0');
  WideCharToMultiByte(932, 0, wide.data(), wide_length, output.data(), cp932_length, nullptr,
                      nullptr);
  return output;
}

#else

Console::Console(std::FILE* out, bool terminal) : out_(out), converter_(nullptr) {
  const char* target = "CP932";
  if (terminal) {
    target = nl_langinfo(CODESET);
    if (target == nullptr || std::strcmp(target, "UTF-8") == 0) {
      return;  // the terminal reads UTF-8 as stored
    }
  }
  iconv_t cd = iconv_open(target, "UTF-8");
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    converter_ = cd;
  }
}

Console::~Console() {
  Flush();
  if (converter_ != nullptr) {
    iconv_close(static_cast<iconv_t>(converter_));
  }
}

std::string Console::Convert(std::string_view utf8) {
  if (converter_ == nullptr || utf8.empty()) {
    return std::string(utf8);
  }
  auto cd = static_cast<iconv_t>(converter_);
  std::vector<char> input(utf8.begin(), utf8.end());
  std::string output(utf8.size() * 2 + 16, '\0');
  char* in = input.data();
  size_t in_left = input.size();
  char* out = output.data();
  size_t out_left = output.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1)) {
      continue;
    }
    const bool full = errno == E2BIG;
    if (full || out_left == 0) {
      const size_t used = output.size() - out_left;
      output.resize(output.size() * 2);
      out = output.data() + used;
      out_left = output.size() - used;
    }
    if (!full) {
      // A byte the target cannot take goes out as it is.
      *out++ = *in++;
      --out_left;
      --in_left;
    }
  }
  output.resize(output.size() - out_left);
  return output;
}

#endif  // _WIN32

void Console::Print(std::string_view utf8) {
  const std::string bytes = Convert(utf8);
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
}

void Console::PrintLine(std::string_view utf8) {
  Print(utf8);
  std::fputc('\n', out_);
}

void Console::Flush() {
  std::fflush(out_);
}

}  // namespace quadrel::cli
