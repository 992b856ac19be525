// Texts at the edge between the Windows API (UTF-16) and the window model and the core (UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace quadrel::win32 {

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::wstring Widen(std::string_view utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

// "\n" line ends as Windows controls and the clipboard want them: "\r\n".
std::wstring WithCrLf(std::wstring_view text);

}  // namespace quadrel::win32
