// File names on Windows: UTF-8 to UTF-16 and back (MultiByteToWideChar, WideCharToMultiByte),
// long paths through GetFullPathNameW and the "\\?\" prefix.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "core/io/platform/WidePath.h"

namespace quadrel {
namespace {

// CreateDirectoryW refuses a name longer than MAX_PATH - 12; every other call takes MAX_PATH - 1.
// One limit for all keeps a folder and the files in it under the same rule.
constexpr size_t kLongestClassicPath = MAX_PATH - 12;

std::wstring Widen(std::string_view text) {
  if (text.empty()) {
    return std::wstring();
  }
  const int length = static_cast<int>(text.size());
  const int wide_length = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (wide_length <= 0) {
    return std::wstring();
  }
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wide_length);
  return wide;
}

bool StartsWith(const std::wstring& text, std::wstring_view head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

// The absolute form of `path` with "." and ".." resolved and every "/" made "\": the prefix
// turns that resolution off, so it is done here. Empty on failure.
std::wstring FullPath(const std::wstring& path) {
  DWORD capacity = static_cast<DWORD>(path.size()) + MAX_PATH;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::wstring full(capacity, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), capacity, full.data(), nullptr);
    if (length == 0) {
      return std::wstring();
    }
    if (length < capacity) {
      full.resize(length);
      return full;
    }
    capacity = length + 1;  // the answer did not fit: it says how much it needs
  }
  return std::wstring();
}

}  // namespace

std::wstring WidePath(std::string_view path) {
  std::wstring wide = Widen(path);
  // Already a device or prefixed path ("\\?\", "\\.\"): the caller meant it as it stands.
  if (StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) {
    return wide;
  }
  if (wide.size() < kLongestClassicPath) {
    // A short relative name may still make a long full path (a deep current folder).
    const DWORD full_length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (full_length == 0 || full_length - 1 < kLongestClassicPath) {
      return wide;
    }
  }
  const std::wstring full = FullPath(wide);
  if (full.empty() || StartsWith(full, L"\\\\.\\") || StartsWith(full, L"\\\\?\\")) {
    return full.empty() ? wide : full;
  }
  if (StartsWith(full, L"\\\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\... -> \\?\UNC\server\share\...
  }
  return L"\\\\?\\" + full;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) {
    return std::string();
  }
  const int length = static_cast<int>(wide.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return std::string();
  }
  std::string text(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace quadrel
