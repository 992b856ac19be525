// The window program's language: Qt's translator with the program's English, which the window
// model's texts (app/Message.h) are translated through as well.
#pragma once

#include <QString>
#include <QTranslator>

#include "app/Message.h"
#include "core/base/Language.h"

namespace quadrel::gui {

// Installs the translation for `language` on the application while it lives: for English the
// program's quadrel_en.qm, built into it from gui/translations/quadrel_en.ts; nothing for
// Japanese, the language the program is written in. The window model translates through Qt
// meanwhile. Create it after the application and before the windows, whose texts are read as
// they are built.
class WindowTranslation {
public:
  explicit WindowTranslation(Language language);
  ~WindowTranslation();
  WindowTranslation(const WindowTranslation&) = delete;
  WindowTranslation& operator=(const WindowTranslation&) = delete;

  // False for Japanese, and where the English could not be loaded (the texts stay Japanese).
  bool installed() const { return installed_; }

private:
  QTranslator translator_;
  bool installed_ = false;
};

// The message in the user's language.
QString Tr(app::Message message);

}  // namespace quadrel::gui
