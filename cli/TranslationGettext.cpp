// The console's translation on Linux: GNU gettext and the installed English catalog.
#include <libintl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/Translation.h"

namespace quadrel::cli {
namespace {

std::atomic<Language> selected{Language::kJapanese};

// share/locale beside the program's folder when it holds the catalog, else the installation's.
std::string CatalogFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path folder = program.parent_path().parent_path() / "share" / "locale";
    const std::filesystem::path catalog =
        folder / "en" / "LC_MESSAGES" / (std::string(kTextDomain) + ".mo");
    if (std::filesystem::is_regular_file(catalog, error)) {
      return folder.string();
    }
  }
  return QUADREL_LOCALE_DIR;
}

// gettext reads catalogs only under a message locale other than C and POSIX. C.UTF-8 is one on
// every system of glibc 2.35 or later; elsewhere the user's own locale is taken.
void UseMessageLocale() {
  for (const char* locale : {"C.UTF-8", "C.utf8", ""}) {
    const char* chosen = std::setlocale(LC_MESSAGES, locale);
    if (chosen != nullptr && std::strcmp(chosen, "C") != 0 && std::strcmp(chosen, "POSIX") != 0) {
      return;
    }
  }
}

}  // namespace

void SelectLanguage(Language language) {
  selected = language;
  if (language != Language::kEnglish) {
    return;
  }
  UseMessageLocale();
  // The language was chosen already: gettext is told which catalog to read, whatever the user's
  // own list of languages holds.
  ::setenv("LANGUAGE", "en", 1);
  ::bindtextdomain(kTextDomain, CatalogFolder().c_str());
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
}

Language UserLanguage() {
  return ChooseLanguage(ProcessLanguageEnvironment());
}

Language SelectedLanguage() {
  return selected;
}

const char* Translate(Message message) {
  if (selected == Language::kJapanese) {
    return message.japanese;
  }
  return ::dgettext(kTextDomain, message.japanese);
}

}  // namespace quadrel::cli
