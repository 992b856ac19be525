// A main window for one test: its settings file in a fresh folder, open attempts without waits,
// message boxes caught as texts, and the result window caught as what it would show.
#pragma once

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStringList>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "gui/Unit1.h"
#include "gui/Unit2.h"
#include "tests/support/TestFiles.h"
#include "tests/unit/gui/FormControls.h"

// QString in gtest's messages: as text, not as code units.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace quadrel::test {

class FormFixture : public ::testing::Test {
protected:
  std::string SettingsPath() const { return dir_.File("quadrel.ini"); }

  // A new main window, reading the settings file as it stands.
  gui::TForm1& MakeForm() {
    gui::TForm1::Options options;
    options.settings_path = SettingsPath();
    options.program_dir = QString::fromStdString(dir_.path().string());
    options.open_wait = [this](uint32_t) {
      if (on_open_wait_) {
        on_open_wait_();
      }
    };
    options.on_match = on_match_;
    form_ = std::make_unique<gui::TForm1>(options);
    form_->SetMessageSink([this](const QString& text) { messages_ << text; });
    form_->SetResultWindowSink([this] {
      ResultShown shown;
      shown.memo = FindControl<QPlainTextEdit>(*form_, "Form2/Memo1")->toPlainText();
      shown.panel0 = form_->PanelText(0);
      shown.panel1 = form_->PanelText(1);
      shown.progress = ProgressBar1(*form_)->value();
      shown.busy = form_->Busy();
      results_ << shown;
      if (acknowledge_results_) {
        Form2(*form_)->Button1Click();
      }
    });
    return *form_;
  }

  // Destroys the window, which writes the settings file.
  void CloseForm() { form_.reset(); }

  // Drags the files onto the window and drops them there, as a file manager does, then lets the
  // window take them in.
  void Drop(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) {
      urls << QUrl::fromLocalFile(path);
    }
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint where(form_->width() / 2, form_->height() / 2);
    QDragEnterEvent enter(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form_.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form_.get(), &drop);
    ASSERT_TRUE(drop.isAccepted());
    QCoreApplication::processEvents();
  }

  int RowCount() const { return ListView1(*form_)->topLevelItemCount(); }

  QStringList Row(int index) const {
    QStringList texts;
    const QTreeWidgetItem* item = ListView1(*form_)->topLevelItem(index);
    for (int column = 0; item != nullptr && column < item->columnCount(); ++column) {
      texts << item->text(column);
    }
    return texts;
  }

  std::string File(const std::string& name) const { return dir_.File(name); }

  // What the main window and its result window showed when the result window came up.
  struct ResultShown {
    QString memo;
    QString panel0;
    QString panel1;
    int progress = -1;
    bool busy = true;
  };

  TempDir dir_;
  std::unique_ptr<gui::TForm1> form_;
  QStringList messages_;
  QList<ResultShown> results_;
  bool acknowledge_results_ = false;  // press "了解" on every result window
  std::function<void()> on_open_wait_;
  std::function<void(const std::string& path)> on_match_;  // given to the window at MakeForm
};

}  // namespace quadrel::test
