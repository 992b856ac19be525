// The console's translation on Windows: the English catalog compiled by msgfmt and built into the
// program (cli/CMakeLists.txt), read without gettext.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "cli/Translation.h"
#include "core/base/MessageCatalog.h"

#ifdef QUADREL_HAS_ENGLISH_CATALOG
#include "quadrel/EnglishCatalog.h"  // kEnglishCatalog: the bytes of quadrelcmd.mo
#endif

namespace quadrel::cli {
namespace {

std::atomic<Language> selected{Language::kJapanese};

const std::optional<MessageCatalog>& EnglishCatalog() {
#ifdef QUADREL_HAS_ENGLISH_CATALOG
  static const std::optional<MessageCatalog> catalog = MessageCatalog::Read(kEnglishCatalog);
#else
  static const std::optional<MessageCatalog> catalog;  // built without msgfmt: Japanese only
#endif
  return catalog;
}

}  // namespace

void SelectLanguage(Language language) {
  selected = language;
}

Language UserLanguage() {
  LanguageEnvironment environment = ProcessLanguageEnvironment();
  environment.system = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? "ja" : "en";
  return ChooseLanguage(environment);
}

Language SelectedLanguage() {
  return selected;
}

const char* Translate(Message message) {
  if (selected == Language::kJapanese || !EnglishCatalog()) {
    return message.japanese;
  }
  const char* english = EnglishCatalog()->Find(message.japanese);
  return english != nullptr ? english : message.japanese;
}

}  // namespace quadrel::cli
