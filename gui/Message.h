// The texts Qt-free parts of the window program hand out (FileIntake.h, ResultTexts.h), in the
// user's language. Qt-free; the translation itself is Qt's (gui/Translation.cpp).
//
// Each text is written in Japanese, which is also its source text in Qt's translation files
// (gui/translations/quadrel_*.ts), under a context naming the table it belongs to. Japanese is
// shown as written.
#pragma once

#include <string>

namespace quadrel::gui {

struct Message {
  const char* context;   // the group translators see it in: the table's name
  const char* japanese;  // the source text
};

// Marks a text for Qt's lupdate, which takes this macro for QT_TRANSLATE_NOOP
// (-tr-function-alias, gui/CMakeLists.txt).
#define QUADREL_MESSAGE(context, japanese) (::quadrel::gui::Message{context, japanese})

// The message in the user's language (UTF-8): its translation where one is installed, else the
// Japanese. Safe from any thread.
std::string Translate(Message message);

}  // namespace quadrel::gui
