// The language the programs' texts are shown in. Japanese is the programs' own language and the
// default; English is shown to everyone else. The choice follows the environment variables GNU
// programs read for the language of their messages, so a user's desktop setting reaches both
// programs alike. Reading the choice prints nothing and changes nothing.
#pragma once

#include <string>

namespace quadrel {

enum class Language { kJapanese, kEnglish };

// The environment a choice is made from. Each value is the variable's text, empty when it is
// unset (an empty variable counts as unset, as it does for the C library).
struct LanguageEnvironment {
  std::string language;     // LANGUAGE: languages in order of preference, "de:en"
  std::string lc_all;       // LC_ALL
  std::string lc_messages;  // LC_MESSAGES
  std::string lang;         // LANG
  // Where none of the three locale variables is set: the system's own language ("ja", "en_US",
  // ...), or empty where the system has none to give (POSIX systems: the C locale).
  std::string system;
};

// The language for that environment. The locale of messages is the first of LC_ALL,
// LC_MESSAGES and LANG that is set, else the system's. Under the C and POSIX locales (C.UTF-8
// too) or without any, the texts are Japanese and LANGUAGE is not looked at. Otherwise the
// languages are LANGUAGE's list, or the locale alone: the first of them that is Japanese ("ja",
// "ja_JP.UTF-8", ...) or English ("en", "en_GB", ...) decides, and a list of other languages
// only gets English.
Language ChooseLanguage(const LanguageEnvironment& environment);

// This process's environment variables. `system` is left empty: a front end on a system with a
// language setting of its own (Windows) fills it in.
LanguageEnvironment ProcessLanguageEnvironment();

}  // namespace quadrel
