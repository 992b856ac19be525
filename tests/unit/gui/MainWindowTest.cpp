/*
 * Checks the main window by itself, without running a conversion: settings, layout, modes and the
 * windows it opens. Each test builds a window with MakeForm, works its controls by object name and
 * reads the outcome from the controls or from the texts the fixture caught. Settings are written
 * when the window is destroyed, so tests about them close the window first and then read the file
 * or build a second window. References to a window or its controls end with CloseForm or the next
 * MakeForm.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/mpeg/CodeTables.h"
#include "gui/ABOUT.h"
#include "gui/Unit2.h"
#include "tests/unit/gui/FormFixture.h"

namespace quadrel::test {
namespace {

using MainWindow = FormFixture;

// Turns a QString into UTF-8 bytes, so that it compares with the Japanese literals here and prints
// readably on failure.
std::string Text(const QString& text) {
  return text.toStdString();
}

// Runs each case through a whole life of the window: file in, controls and position checked,
// window destroyed, file compared as one text. Key and section order count too: keys already in
// the file keep their places and absent ones are added behind them.
TEST_F(MainWindow, StartsFromTheSettingsFileAndWritesItBackAtExit) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no settings file
    bool keep_update_time;
    bool area_search;
    int limit;
    std::optional<QPoint> position;  // nullopt: centred on the screen
    std::string written;             // when centred, %L and %T stand for the window's left and top
  };
  // No file and an incomplete file differ. Without a file, the time is kept and the window
  // centred; with a file lacking those entries, the time is not kept and the position is 0,0. A
  // fileupdatekeep of 2 reads as off and is written back as 0. That last case also shows the
  // order: fileupdatekeep stays first, the other two settings follow, and the position section
  // comes last.
  const Case cases[] = {
      {"no file", std::nullopt, true, false, 256, std::nullopt,
       "[position]\nTop=%T\nLeft=%L\n"
       "[setting]\nHeaderSearchLimit=256\nfileupdatekeep=1\nAreaSearchOn=0\n"},
      {"no fileupdatekeep",
       "[position]\nTop=40\nLeft=30\n[setting]\nHeaderSearchLimit=256\nAreaSearchOn=1\n", false,
       true, 256, QPoint(30, 40),
       "[position]\nTop=40\nLeft=30\n"
       "[setting]\nHeaderSearchLimit=256\nAreaSearchOn=1\nfileupdatekeep=0\n"},
      {"fileupdatekeep 2", "[setting]\nfileupdatekeep=2\n", false, false, 256, QPoint(0, 0),
       "[setting]\nfileupdatekeep=0\nHeaderSearchLimit=256\nAreaSearchOn=0\n"
       "[position]\nTop=0\nLeft=0\n"},
      {"limit 1000",
       "[position]\nTop=5\nLeft=6\n"
       "[setting]\nHeaderSearchLimit=1000\nfileupdatekeep=1\nAreaSearchOn=0\n",
       true, false, 1000, QPoint(6, 5),
       "[position]\nTop=5\nLeft=6\n"
       "[setting]\nHeaderSearchLimit=1000\nfileupdatekeep=1\nAreaSearchOn=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The window of the case before wrote its settings here on closing. In the first round there
    // is nothing to remove, and the result is ignored.
    std::remove(SettingsPath().c_str());
    if (c.file) {
      WriteText(SettingsPath(), *c.file);
    }
    gui::TForm1& form = MakeForm();
    EXPECT_EQ(form.width(), 850);
    EXPECT_EQ(keepupdate(form)->isChecked(), c.keep_update_time);
    EXPECT_EQ(form.KeepUpdateTime(), c.keep_update_time);
    EXPECT_EQ(AreaSearch(form)->isChecked(), c.area_search);
    EXPECT_EQ(form.AreaSearchOn(), c.area_search);
    EXPECT_EQ(form.HeaderSearchLimit(), c.limit);
    EXPECT_EQ(Text(AreaSearch(form)->text()),
              "ヘッダーを範囲検索する(" + std::to_string(c.limit) + ")(&S)");
    // Taken now because the window is gone by the time the written text is put together.
    const QPoint position = form.pos();
    if (c.position) {
      EXPECT_EQ(position, *c.position);
    } else {
      const QRect screen = form.screen()->availableGeometry();
      const QRect centred =
          QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form.size(), screen);
      EXPECT_EQ(position.y(), centred.top());
      // A window wider than the screen would start left of it: 850 on a screen 800 wide centres at
      // -25, and the expected left edge is then 0.
      EXPECT_EQ(position.x(), std::max(centred.left(), screen.left()));
    }
    CloseForm();
    std::string written = c.written;
    if (!c.position) {
      // The centred position depends on the screen, so its numbers go into the expected text at
      // run time.
      written.replace(written.find("%T"), 2, std::to_string(position.y()));
      written.replace(written.find("%L"), 2, std::to_string(position.x()));
    }
    EXPECT_EQ(ReadText(SettingsPath()), written);
  }
}

TEST_F(MainWindow, ARestartBringsBackWhatWasChanged) {
  gui::TForm1& first = MakeForm();
  first.move(120, 80);
  // Triggering flips a checked action. With no settings file the two start as on and off, so both
  // end opposite to their defaults, and the second window can have these values only from the
  // file.
  keepupdate(first)->trigger();
  AreaSearch(first)->trigger();
  EXPECT_FALSE(first.KeepUpdateTime());
  EXPECT_TRUE(first.AreaSearchOn());
  CloseForm();

  gui::TForm1& second = MakeForm();
  EXPECT_EQ(second.pos(), QPoint(120, 80));
  EXPECT_FALSE(keepupdate(second)->isChecked());
  EXPECT_TRUE(AreaSearch(second)->isChecked());
}

TEST_F(MainWindow, ASettingsFileThatCannotBeWrittenIsNamedAtExit) {
  // A folder at the settings path makes the write fail. The message comes while the window is
  // being destroyed; the fixture's list outlives it and can be read afterwards.
  std::filesystem::create_directory(SettingsPath());
  MakeForm();
  CloseForm();
  EXPECT_EQ(messages_, QStringList{QString::fromStdString(SettingsPath()) +
                                   QString::fromUtf8("に書き込めません")});
}

TEST_F(MainWindow, StartsInAutomaticMode) {
  gui::TForm1& form = MakeForm();
  EXPECT_EQ(form.windowTitle(), "Quadrel");
  // isHidden tells the panels apart even though the window is not shown; isVisible would be false
  // for both.
  EXPECT_FALSE(PnlEasy(form)->isHidden());
  EXPECT_TRUE(PnlPro(form)->isHidden());
  EXPECT_FALSE(S1(form)->isEnabled());
  EXPECT_EQ(Text(Memo1(form)->toPlainText()),
            "MPEG-1 VideoCD 4:3に変換\nMPEG-2: 4:3<->16:9を自動で決めます。");
  EXPECT_EQ(Text(ComboBox1(form)->currentText()), "アスペクト比を選択してください");
  EXPECT_EQ(ListView1(form)->columnCount(), 8);
  EXPECT_EQ(Text(ListView1(form)->headerItem()->text(0)), "状況");
  EXPECT_EQ(Text(ListView1(form)->headerItem()->text(6)), "MPEG情報");
  EXPECT_EQ(ListView1(form)->columnWidth(6), 300);
  EXPECT_FALSE(form.Busy());
}

// At the fonts a Linux desktop has, Japanese runs wider than the form design allows for: the
// text fields must still show every text they can hold whole, from its first character.
TEST_F(MainWindow, TextFieldsShowTheirWholeTextAtTheFontInUse) {
  gui::TForm1& form = MakeForm();
  // Sizes are final only once the window is shown and its pending layout events have run.
  form.show();
  QCoreApplication::processEvents();

  QPlainTextEdit* memo = Memo1(form);
  const QFontMetrics memo_metrics(memo->font());
  for (const QString& line : memo->toPlainText().split('\n')) {
    SCOPED_TRACE(Text(line));
    // The viewport is measured, not the whole field, because the frame takes up part of the width.
    EXPECT_GE(memo->viewport()->width(), memo_metrics.horizontalAdvance(line));
  }
  EXPECT_GE(memo->viewport()->height(), 2 * memo_metrics.lineSpacing());
  EXPECT_GE(memo->width(), 217);  // the design sizes are the least
  EXPECT_GE(memo->height(), 33);
  EXPECT_LE(memo->geometry().bottom(), PnlEasy(form)->contentsRect().bottom());

  // The combo box sits in the panel hidden in automatic mode, so it is measured after the switch
  // and another round of layout.
  M1(form)->trigger();  // manual mode
  QCoreApplication::processEvents();
  QComboBox* combo = ComboBox1(form);
  QStringList texts = {QString::fromUtf8("アスペクト比を選択してください")};
  for (const int32_t version : {1, 2}) {
    for (const char* name : AspectNameTable(version)) {
      texts << QString::fromUtf8(name);
    }
  }
  const QFontMetrics combo_metrics(combo->lineEdit()->font());
  for (const QString& text : texts) {
    SCOPED_TRACE(Text(text));
    // The inner line edit is measured because the arrow button takes part of the box's width.
    EXPECT_GE(combo->lineEdit()->width(), combo_metrics.horizontalAdvance(text));
  }
  EXPECT_GE(combo->width(), 171);
  EXPECT_LE(combo->geometry().bottom(), PnlPro(form)->contentsRect().bottom());
}

TEST_F(MainWindow, ModeSwitchTogglesThePanelsUnlessBusy) {
  gui::TForm1& form = MakeForm();
  M1(form)->trigger();
  EXPECT_TRUE(PnlEasy(form)->isHidden());
  EXPECT_FALSE(PnlPro(form)->isHidden());
  EXPECT_TRUE(S1(form)->isEnabled());
  EXPECT_FALSE(form.Busy());

  // Setting the flag by hand stands in for a run. The refused switch must leave the manual mode as
  // it was and give one message.
  form.SetBusy(true);
  M1(form)->trigger();
  EXPECT_EQ(messages_, QStringList{QString::fromUtf8("処理中です")});
  EXPECT_TRUE(PnlEasy(form)->isHidden());
  EXPECT_TRUE(S1(form)->isEnabled());
  EXPECT_TRUE(form.Busy());

  form.SetBusy(false);
  M1(form)->trigger();
  EXPECT_FALSE(PnlEasy(form)->isHidden());
  EXPECT_TRUE(PnlPro(form)->isHidden());
  EXPECT_FALSE(S1(form)->isEnabled());
  // Still the one message from the busy attempt: the switch that went through added none.
  EXPECT_EQ(messages_.size(), 1);
}

TEST_F(MainWindow, TopLeftCommandKeepsTheSizeAlsoWhileBusy) {
  gui::TForm1& form = MakeForm();
  form.show();
  form.move(200, 150);
  const QSize size = form.size();
  // Unlike the mode switch, this command is not held back by the flag and gives no message.
  form.SetBusy(true);
  SysTopLeft(form)->trigger();
  EXPECT_EQ(form.pos(), QPoint(0, 0));
  EXPECT_EQ(form.size(), size);
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(MainWindow, ResultWindowEmptiesTheListOnlyThroughItsButton) {
  gui::TForm1& form = MakeForm();
  const auto fill = [&form] {
    form.AddRow({"a", "b"});
    form.AddRow({"c", "d"});
  };
  fill();
  // Row ids are kept in column 0 under their own role and must differ between rows.
  EXPECT_NE(ListView1(form)->topLevelItem(0)->data(0, gui::TForm1::kRowIdRole),
            ListView1(form)->topLevelItem(1)->data(0, gui::TForm1::kRowIdRole));
  EXPECT_EQ(Form2(form)->windowTitle(), QString::fromUtf8("処理結果"));
  EXPECT_FALSE(Form2(form)->windowFlags() & Qt::WindowCloseButtonHint);

  // Escape closes the window the way the system offers; the rows stay.
  QTimer::singleShot(0, [&form] { QTest::keyClick(Form2(form), Qt::Key_Escape); });
  // exec blocks in an event loop of its own, so the key press is queued beforehand and arrives
  // once that loop runs.
  Form2(form)->exec();
  EXPECT_EQ(RowCount(), 2);

  QTimer::singleShot(0, [&form] {
    QTest::mouseClick(FindControl<QPushButton>(form, "Form2/Button1"), Qt::LeftButton);
  });
  // Accepted shows that the button closed the window; this way out, unlike Escape, also removes
  // the rows.
  EXPECT_EQ(Form2(form)->exec(), QDialog::Accepted);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_TRUE(Form2(form)->isHidden());
}

TEST_F(MainWindow, AboutBoxShowsTheProgramAndClosesWithOk) {
  gui::TForm1& form = MakeForm();
  QWidget* shown = nullptr;
  // Queued before the trigger, which does not return until the box closes. The active modal widget
  // has to be noted inside the callback, as the box is hidden again afterwards.
  QTimer::singleShot(0, [&] {
    shown = QApplication::activeModalWidget();
    QTest::mouseClick(FindControl<QPushButton>(form, "AboutBox/OKButton"), Qt::LeftButton);
  });
  V1(form)->trigger();
  EXPECT_EQ(shown, AboutBox(form));
  EXPECT_TRUE(AboutBox(form)->isHidden());
  EXPECT_EQ(FindControl<QLabel>(form, "AboutBox/ProductName")->text(), "Quadrel");
  EXPECT_EQ(FindControl<QLabel>(form, "AboutBox/Version")->text(), "0.94");
  EXPECT_EQ(Text(FindControl<QLabel>(form, "AboutBox/Comments")->text()),
            "MPEGファイルのアスペクト比を書き換えます");
  EXPECT_FALSE(FindControl<QLabel>(form, "AboutBox/ProgramIcon")->pixmap().isNull());
}

TEST_F(MainWindow, HelpOpensTheHelpFileBesideTheProgramWhenThereIsOne) {
  gui::TForm1& form = MakeForm();
  // Any object with a slot taking a URL can stand in for the desktop: QTextBrowser::setSource.
  QTextBrowser desktop;
  // The handler holds for the whole process, so file links opened by the window land in this
  // browser and not on the real desktop.
  QDesktopServices::setUrlHandler("file", &desktop, "setSource");

  // With no help file there, the command does nothing: no link opened, no message.
  N2(form)->trigger();
  EXPECT_TRUE(desktop.source().isEmpty());
  EXPECT_TRUE(messages_.isEmpty());

  // The fixture gives its own folder as the program's, so a file written there lies beside the
  // program.
  WriteText(File("quadrel.chm"), "help");
  N2(form)->trigger();
  EXPECT_EQ(desktop.source(), QUrl::fromLocalFile(QString::fromStdString(File("quadrel.chm"))));
  EXPECT_TRUE(messages_.isEmpty());
  // Must come before the browser goes out of scope, so that later tests do not inherit its
  // handler.
  QDesktopServices::unsetUrlHandler("file");
}

}  // namespace
}  // namespace quadrel::test
