/*
 * Settles on one locale first, then walks a colon-separated list of languages until one is
 * Japanese or English. The choice works only on the struct it is given; the process's variables
 * are read in a separate step, so a caller can fill in the system's language between the two.
 */
#include "core/base/Language.h"

#include <cstdlib>
#include <string_view>

namespace quadrel {
namespace {

// The language part of a locale or language name: "ja_JP.UTF-8@x" -> "ja".
std::string_view LanguageCode(std::string_view name) {
  return name.substr(0, name.find_first_of("_.@"));
}

// C, POSIX and their variants (C.UTF-8) name no language.
bool NamesNoLanguage(std::string_view locale) {
  return locale.empty() || locale == "POSIX" || LanguageCode(locale) == "C";
}

// Building a std::string from a null pointer is undefined, so an unset variable becomes an empty
// text.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

Language ChooseLanguage(const LanguageEnvironment& environment) {
  std::string_view locale = environment.system;
  for (const std::string* variable :
       {&environment.lc_all, &environment.lc_messages, &environment.lang}) {
    if (!variable->empty()) {
      locale = *variable;
      break;
    }
  }
  if (NamesNoLanguage(locale)) {
    return Language::kJapanese;
  }
  // With LANGUAGE empty the locale serves as a list of one. For "de:en_GB", de is passed over and
  // en_GB, cut to en, decides.
  std::string_view languages = environment.language.empty() ? locale : environment.language;
  while (!languages.empty()) {
    const size_t colon = languages.find(':');
    const std::string_view code = LanguageCode(languages.substr(0, colon));
    if (code == "ja") {
      return Language::kJapanese;
    }
    if (code == "en") {
      return Language::kEnglish;
    }
    languages = colon == std::string_view::npos ? std::string_view() : languages.substr(colon + 1);
  }
  return Language::kEnglish;
}

LanguageEnvironment ProcessLanguageEnvironment() {
  LanguageEnvironment environment;
  environment.language = Variable("LANGUAGE");
  environment.lc_all = Variable("LC_ALL");
  environment.lc_messages = Variable("LC_MESSAGES");
  environment.lang = Variable("LANG");
  return environment;
}

}  // namespace quadrel
