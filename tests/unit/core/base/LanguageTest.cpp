// The language of the programs' texts, from the variables GNU programs read and, where none of
// the locale variables is set, the system's own language (Windows).
#include "core/base/Language.h"

#include <gtest/gtest.h>

#include <string>

namespace quadrel {
namespace {

TEST(Language, ChosenAsGnuProgramsChooseTheirMessages) {
  constexpr Language ja = Language::kJapanese;
  constexpr Language en = Language::kEnglish;
  struct Case {
    const char* language;  // LANGUAGE
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* system;
    Language expected;
  };
  const Case cases[] = {
      // No language to tell: Japanese, the programs' own.
      {"", "", "", "", "", ja},
      {"", "", "", "C", "", ja},
      {"", "", "", "POSIX", "", ja},
      {"", "", "", "C.UTF-8", "", ja},
      {"", "", "", "C.utf8", "", ja},
      {"en", "", "", "C.UTF-8", "", ja},  // LANGUAGE is not read under C
      {"en", "", "", "", "", ja},
      // Japanese locales, with or without a territory, character set or modifier.
      {"", "", "", "ja_JP.UTF-8", "", ja},
      {"", "", "", "ja_JP.eucJP", "", ja},
      {"", "", "", "ja", "", ja},
      {"", "", "", "ja_JP@cjknarrow", "", ja},
      // Every other language gets English.
      {"", "", "", "en_US.UTF-8", "", en},
      {"", "", "", "en_GB", "", en},
      {"", "", "", "de_DE.UTF-8", "", en},
      {"", "", "", "fr", "", en},
      {"", "", "", "jv_ID", "", en},  // Javanese, not Japanese
      // LC_ALL before LC_MESSAGES before LANG.
      {"", "ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "", ja},
      {"", "", "en_US.UTF-8", "ja_JP.UTF-8", "", en},
      {"", "C", "en_US.UTF-8", "en_US.UTF-8", "", ja},
      // LANGUAGE's list before the locale: the first Japanese or English entry decides.
      {"en", "", "", "ja_JP.UTF-8", "", en},
      {"de:ja:en", "", "", "en_US.UTF-8", "", ja},
      {"de_AT:en_GB", "", "", "ja_JP.UTF-8", "", en},
      {"de:fr", "", "", "ja_JP.UTF-8", "", en},
      {":ja:", "", "", "de_DE.UTF-8", "", ja},
      // The system's language where no locale variable is set (Windows).
      {"", "", "", "", "ja", ja},
      {"", "", "", "", "en", en},
      {"", "", "", "C", "en", ja},
      {"", "", "", "ja_JP.UTF-8", "en", ja},
      {"en", "", "", "", "ja", en},
  };
  for (const Case& c : cases) {
    LanguageEnvironment environment;
    environment.language = c.language;
    environment.lc_all = c.lc_all;
    environment.lc_messages = c.lc_messages;
    environment.lang = c.lang;
    environment.system = c.system;
    SCOPED_TRACE(std::string("LANGUAGE=") + c.language + " LC_ALL=" + c.lc_all +
                 " LC_MESSAGES=" + c.lc_messages + " LANG=" + c.lang + " system=" + c.system);
    EXPECT_EQ(ChooseLanguage(environment), c.expected);
  }
}

}  // namespace
}  // namespace quadrel
