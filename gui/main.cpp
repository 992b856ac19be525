// quadrel: the window program. Builds the main window, takes in the files named on the command
// line as if they had been dropped on it, and runs until the window is closed.
//
// Environment: QUADREL_SETTINGS_PATH names the settings file in place of the usual one;
// QUADREL_SCREENSHOT names a PNG file into which the window is drawn once the files named on the
// command line are listed, after which the program ends.
#include <QApplication>
#include <QDir>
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

#include "gui/FormFont.h"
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

// True for the folders a system installation puts programs in; settings never go there, even
// when the user (root) could write them.
bool IsSystemFolder(const QString& folder) {
  for (const QString root : {"/usr", "/bin", "/sbin", "/snap"}) {
    if (folder == root || folder.startsWith(root + '/')) {
      return true;
    }
  }
  return false;
}

// "quadrel.ini" beside the program when its folder is writable and not a system folder (a
// portable install), otherwise in the user's configuration folder.
std::string SettingsPath() {
  const QByteArray given = qgetenv("QUADREL_SETTINGS_PATH");
  if (!given.isEmpty()) {
    return given.toStdString();
  }
  const QString program_dir = QCoreApplication::applicationDirPath();
  QString path = QDir(program_dir).filePath("quadrel.ini");
  if (!QFileInfo(program_dir).isWritable() || IsSystemFolder(program_dir)) {
    path = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
               .filePath("quadrel/quadrel.ini");
  }
  return QFile::encodeName(path).toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  Application app(argc, argv);
  app.setApplicationName("quadrel");
  app.setWindowIcon(QIcon(":/quadrel/quadrel.png"));
  app.setFont(quadrel::gui::WithJapaneseFallbacks(QApplication::font()));
  try {
    quadrel::gui::TForm1::Options options;
    options.settings_path = SettingsPath();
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
