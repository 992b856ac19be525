// The texts of the window programs, in the user's language. Toolkit-free: each window program
// installs the translator of its platform (gui/Translation.cpp: Qt's; win32/Translation.cpp: the
// same English, compiled into the program).
//
// Each text is written in Japanese, which is also its source text in the translation file
// (gui/translations/quadrel_*.ts), under a context naming the table it belongs to. Japanese is
// shown as written.
#pragma once

#include <string>

namespace quadrel::app {

struct Message {
  const char* context;   // the group translators see it in: the table's name
  const char* japanese;  // the source text
};

// Marks a text for Qt's lupdate, which takes this macro for QT_TRANSLATE_NOOP
// (-tr-function-alias, gui/CMakeLists.txt).
#define QUADREL_MESSAGE(context, japanese) (::quadrel::app::Message{context, japanese})

// A message in the user's language (UTF-8). Must be safe to call from any thread.
using Translator = std::string (*)(Message message);

// Makes `translator` the one Translate uses; nullptr: the Japanese as written. Call it before
// any thread that translates starts, and again only when none runs.
void SetTranslator(Translator translator);

// The message in the user's language (UTF-8): its translation where one is installed, else the
// Japanese. Safe from any thread.
std::string Translate(Message message);

}  // namespace quadrel::app
