#include "gui/Translation.h"

#include <QCoreApplication>

namespace quadrel::gui {

// Where qt_add_translations puts the compiled translations among the program's resources.
constexpr const char* kEnglishTranslation = ":/i18n/quadrel_en.qm";

WindowTranslation::WindowTranslation(Language language) {
  if (language == Language::kEnglish && translator_.load(kEnglishTranslation)) {
    installed_ = QCoreApplication::installTranslator(&translator_);
  }
}

WindowTranslation::~WindowTranslation() {
  if (installed_) {
    QCoreApplication::removeTranslator(&translator_);
  }
}

QString Tr(Message message) {
  return QCoreApplication::translate(message.context, message.japanese);
}

std::string Translate(Message message) {
  return Tr(message).toStdString();
}

}  // namespace quadrel::gui
