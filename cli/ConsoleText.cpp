/*
 * Turns the program's UTF-8 texts into the bytes of one output character set and writes them to a
 * stdio stream. The Windows build converts through UTF-16 with the system's code pages; the other
 * keeps one iconv converter open between calls. SelectCharset sets the state that Convert reads,
 * so a change affects only what is printed after it, and a refused name leaves that state alone.
 * Print and PrintLine convert, while PrintUtf8 goes around the conversion.
 */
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

namespace {

// The Windows code page of a character set name: the common names of the sets a user is likely to
// ask for, and "CPnnn" or "WINDOWS-nnn" for any other installed code page. 0 when unknown.
unsigned CodePageOf(const std::string& charset) {
  // Only ASCII letters are raised, by hand, so the match ignores case in the same way under any
  // locale: "Shift_JIS" and "shift_jis" both find 932.
  std::string name;
  for (const char c : charset) {
    name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  struct Alias {
    const char* name;
    unsigned code_page;
  };
  static constexpr Alias kAliases[] = {
      {"UTF-8", 65001},       {"UTF8", 65001},  {"SHIFT_JIS", 932},   {"SHIFT-JIS", 932},
      {"SJIS", 932},          {"MS932", 932},   {"WINDOWS-31J", 932}, {"EUC-JP", 20932},
      {"ISO-2022-JP", 50220}, {"ASCII", 20127}, {"US-ASCII", 20127},
  };
  for (const Alias& alias : kAliases) {
    if (name == alias.name) {
      return alias.code_page;
    }
  }
  for (const char* prefix : {"CP", "WINDOWS-"}) {
    const std::string_view head(prefix);
    // At least one digit, digits only and at most five of them: std::stoul can then neither throw
    // nor overflow. "CP1252" gives 1252; "CP" and "CP932x" fall through to 0.
    if (name.size() > head.size() && name.compare(0, head.size(), head) == 0 &&
        name.find_first_not_of("0123456789", head.size()) == std::string::npos &&
        name.size() - head.size() <= 5) {
      const auto number = static_cast<unsigned>(std::stoul(name.substr(head.size())));
      return IsValidCodePage(number) ? number : 0;
    }
  }
  return 0;
}

}  // namespace

std::string LocaleCharset() {
  return "CP932";
}

// A Windows console shows code page 932 as written, so the bytes are the same whether standard
// output is a console or redirected.
Console::Console(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

Console::~Console() {
  Flush();
}

bool Console::SelectCharset(const std::string& charset) {
  const unsigned code_page = CodePageOf(charset);
  if (code_page == 0) {
    return false;
  }
  code_page_ = code_page;
  return true;
}

std::string Console::Convert(std::string_view utf8) {
  // MultiByteToWideChar fails on a length of 0, so an empty text must leave here.
  if (utf8.empty() || code_page_ == CP_UTF8) {
    return std::string(utf8);
  }
  const int length = static_cast<int>(utf8.size());
  // The first call only measures. The length is passed explicitly, so no terminating zero is
  // counted or converted.
  const int wide_length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (wide_length <= 0) {
    return std::string(utf8);
  }
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wide_length);
  // Flags of 0 and null default-character arguments are required by some code pages, 50220 among
  // them; other values make the call fail.
  const int output_length =
      WideCharToMultiByte(code_page_, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  if (output_length <= 0) {
    return std::string(utf8);
  }
  std::string output(static_cast<size_t>(output_length), '\0');
  WideCharToMultiByte(code_page_, 0, wide.data(), wide_length, output.data(), output_length,
                      nullptr, nullptr);
  return output;
}

#else

namespace {

constexpr const char* kUtf8 = "UTF-8";

}  // namespace

std::string LocaleCharset() {
  // nl_langinfo reports the locale set by setlocale. Until the program has called that, the C
  // locale applies and the result is UTF-8.
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || *codeset == '\0' || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
      std::strcmp(codeset, "ASCII") == 0) {
    return kUtf8;
  }
  return codeset;
}

Console::Console(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {
  // Without a converter of that name the texts go out as stored.
  SelectCharset(terminal ? LocaleCharset() : "CP932");
}

Console::~Console() {
  // The stream is flushed but not closed, so closing it stays with whoever opened it.
  Flush();
  if (converter_ != nullptr) {
    iconv_close(static_cast<iconv_t>(converter_));
  }
}

bool Console::SelectCharset(const std::string& charset) {
  if (charset.empty()) {
    return false;  // iconv would take it for the locale's set
  }
  void* converter = nullptr;
  // A null converter stands for UTF-8, which Convert then copies unchanged.
  if (charset != kUtf8) {
    iconv_t cd = iconv_open(charset.c_str(), kUtf8);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      return false;
    }
    converter = cd;
  }
  // The old converter is closed only once the new one is open; closing it earlier would leave
  // nothing to fall back on when iconv_open fails.
  if (converter_ != nullptr) {
    iconv_close(static_cast<iconv_t>(converter_));
  }
  converter_ = converter;
  return true;
}

std::string Console::Convert(std::string_view utf8) {
  if (converter_ == nullptr || utf8.empty()) {
    return std::string(utf8);
  }
  auto cd = static_cast<iconv_t>(converter_);
  std::vector<char> input(utf8.begin(), utf8.end());
  // A first guess that the loop enlarges when needed: 10 bytes of input get 36 bytes of room.
  std::string output(utf8.size() * 2 + 16, '\0');
  char* in = input.data();
  size_t in_left = input.size();
  char* out = output.data();
  size_t out_left = output.size();
  // The converter is reused from text to text, so any shift state left by the last one is reset
  // first.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    // iconv moves both pointers and both counts as far as it got, even when it fails, so the next
    // round resumes at the byte that stopped it.
    if (iconv(cd, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1)) {
      continue;
    }
    const bool full = errno == E2BIG;
    // Growing may move the buffer, so the write position is rebuilt from the bytes used: 36 full
    // bytes become 72 with 36 free. The test for no room left covers a bad byte met just as the
    // buffer fills, since the copy below needs one free byte.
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

// Each call is converted by itself, so a text must not end in the middle of a UTF-8 character that
// the next call would complete.
void Console::Print(std::string_view utf8) {
  if (out_ == nullptr) {
    return;
  }
  const std::string bytes = Convert(utf8);
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
}

void Console::PrintLine(std::string_view utf8) {
  if (out_ == nullptr) {
    return;
  }
  Print(utf8);
  std::fputc('\n', out_);
}

void Console::PrintUtf8(std::string_view utf8) {
  if (out_ != nullptr) {
    std::fwrite(utf8.data(), 1, utf8.size(), out_);
  }
}

void Console::Flush() {
  if (out_ != nullptr) {
    std::fflush(out_);
  }
}

}  // namespace quadrel::cli
