// The console's one text writer: the bytes each character set choice gives.
#include "cli/ConsoleText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quadrel::cli {
namespace {

// What a console made with `terminal`, switched to `charset` unless it is null, writes for
// `utf8`; `selected` tells whether the switch was taken.
std::string Written(bool terminal, const char* charset, const std::string& utf8,
                    bool* selected = nullptr) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  {
    Console console(out, terminal);
    if (charset != nullptr) {
      const bool taken = console.SelectCharset(charset);
      if (selected != nullptr) {
        *selected = taken;
      }
    }
    console.Print(utf8);
  }
  std::fclose(out);
  std::string bytes(buffer, size);
  std::free(buffer);
  return bytes;
}

TEST(ConsoleText, CharsetChoices) {
  // "復元済" in UTF-8, code page 932 and EUC-JP.
  const std::string utf8 = "\xe5\xbe\xa9\xe5\x85\x83\xe6\xb8\x88\n";
  const std::string cp932 = "\x95\x9c\x8c\xb3\x8d\xcf\n";
  const std::string euc_jp = "\xc9\xfc\xb8\xb5\xba\xd1\n";
  struct Case {
    bool terminal;
    const char* charset;
    bool selected;
    std::string bytes;
  };
  const Case cases[] = {
      {false, nullptr, true, cp932},
      // The tests run under the C locale, whose terminals read UTF-8.
      {true, nullptr, true, utf8},
      {false, "UTF-8", true, utf8},
      {false, "EUC-JP", true, euc_jp},
      {true, "CP932", true, cp932},
      {true, "SHIFT_JIS", true, cp932},
      // An unknown name leaves the set as it was.
      {false, "NO-SUCH-SET", false, cp932},
      {true, "NO-SUCH-SET", false, utf8},
      {false, "", false, cp932},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminal ? "terminal " : "redirected ") +
                 (c.charset != nullptr ? c.charset : "(default)"));
    bool selected = true;
    EXPECT_EQ(Written(c.terminal, c.charset, utf8, &selected), c.bytes);
    EXPECT_EQ(selected, c.selected);
  }
  EXPECT_EQ(LocaleCharset(), "UTF-8");
}

}  // namespace
}  // namespace quadrel::cli
