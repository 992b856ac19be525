// The console program's texts in the user's language.
//
// Every text is written in Japanese in the tables of ConsoleText.h, marked with N_ so that
// xgettext finds it, and that Japanese is also its message id in the English catalog po/en.po
// (GNU gettext, text domain "quadrelcmd"). Japanese is shown as written and needs no catalog.
// On Linux the English comes from the compiled catalog through gettext: from share/locale beside
// the program's folder (build/bin -> build/share/locale, /usr/bin -> /usr/share/locale), else from
// the installation's locale folder; without a catalog the texts stay Japanese. The Windows
// program carries the same compiled catalog built in.
#pragma once

#include "core/base/Language.h"

namespace quadrel::cli {

// One text of the console program: its Japanese form, which is also its message id.
struct Message {
  const char* japanese;
};

// Marks a Japanese text as a message (the xgettext keyword N_).
constexpr Message N_(const char* japanese) {
  return Message{japanese};
}

// The gettext text domain, and the name of the catalog files (quadrelcmd.mo).
inline constexpr const char* kTextDomain = "quadrelcmd";

// The language of the user of this process (core/base/Language.h); on Windows, where none of
// the locale variables is set, the user's interface language decides.
Language UserLanguage();

// Shows every later text in `language`; until the first call texts are Japanese. Call it at the
// start of the program, before other threads run: for English on Linux it sets the process's
// message locale (LC_MESSAGES, to C.UTF-8, which also keeps the system's error texts in English)
// and LANGUAGE, which gettext reads.
void SelectLanguage(Language language);

Language SelectedLanguage();

// The message in the selected language, UTF-8; the Japanese where the catalog has no English for
// it. The text lives as long as the program.
const char* Translate(Message message);

}  // namespace quadrel::cli
