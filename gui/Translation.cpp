#include "gui/Translation.h"

#include <QCoreApplication>

namespace quadrel::gui {
namespace {

// Where qt_add_translations puts the compiled translations among the program's resources.
constexpr const char* kEnglishTranslation = ":/i18n/quadrel_en.qm";

// The window model's translator: Qt's, safe from any thread.
std::string TranslateThroughQt(app::Message message) {
  return Tr(message).toStdString();
}

}  // namespace

WindowTranslation::WindowTranslation(Language language) {
  if (language == Language::kEnglish && translator_.load(kEnglishTranslation)) {
    installed_ = QCoreApplication::installTranslator(&translator_);
  }
  app::SetTranslator(&TranslateThroughQt);
}

WindowTranslation::~WindowTranslation() {
  app::SetTranslator(nullptr);
  if (installed_) {
    QCoreApplication::removeTranslator(&translator_);
  }
}

QString Tr(app::Message message) {
  return QCoreApplication::translate(message.context, message.japanese);
}

}  // namespace quadrel::gui
