// quadrel: the window program. Builds the main window, takes in the files named on the command
// line as if they had been dropped on it, and runs until the window is closed.
//
// The texts are Japanese, or English where the user's language is another (core/base/Language.h).
//
// Environment: QUADREL_SETTINGS_PATH names the settings file in place of the usual one;
// QUADREL_SCREENSHOT names a PNG file into which the window is drawn once the files named on the
// command line are listed, after which the program ends.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <exception>

#include "app/Locations.h"
#include "core/base/Language.h"
#include "gui/FormFont.h"
#include "gui/Translation.h"
#include "gui/Unit1.h"

namespace {

// Reports an exception that escapes an event handler and lets the program go on.
class Application : public QApplication {
public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      QMessageBox::critical(activeWindow(), "Quadrel", QString::fromLocal8Bit(error.what()));
    } catch (...) {
      QMessageBox::critical(activeWindow(), "Quadrel", QString());
    }
    return false;
  }
};

// Where the settings file is, from what the system says about the program and the user.
std::string FindSettingsPath() {
  const QString program_dir = QCoreApplication::applicationDirPath();
  quadrel::app::SettingsPlace place;
  place.given = qgetenv("QUADREL_SETTINGS_PATH").toStdString();
  place.program_dir = QFile::encodeName(program_dir).toStdString();
  place.program_dir_writable = QFileInfo(program_dir).isWritable();
  place.config_dir =
      QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
          .toStdString();
  return quadrel::app::SettingsPath(place);
}

}  // namespace

int main(int argc, char** argv) {
  Application app(argc, argv);
  app.setApplicationName("quadrel");
  app.setWindowIcon(QIcon(":/quadrel/quadrel.png"));
  app.setFont(quadrel::gui::WithJapaneseFallbacks(QApplication::font()));
  const quadrel::gui::WindowTranslation translation(
      quadrel::ChooseLanguage(quadrel::ProcessLanguageEnvironment()));
  try {
    quadrel::gui::TForm1::Options options;
    options.settings_path = FindSettingsPath();
    options.program_dir = QCoreApplication::applicationDirPath();
    quadrel::gui::TForm1 form1(options);
    form1.show();

    const QStringList files = QCoreApplication::arguments().mid(1);
    const QString screenshot = qEnvironmentVariable("QUADREL_SCREENSHOT");
    QTimer::singleShot(0, &form1, [&form1, files, screenshot] {
      if (!files.isEmpty()) {
        form1.WMDropFiles(files);
      }
      if (!screenshot.isEmpty()) {
        if (!form1.grab().save(screenshot, "PNG")) {
          std::fprintf(stderr, "quadrel: cannot write %s\n", qPrintable(screenshot));
        }
        form1.close();
      }
    });
    return app.exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, "Quadrel", QString::fromLocal8Bit(error.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, "Quadrel", QString());
  }
  return 1;
}
