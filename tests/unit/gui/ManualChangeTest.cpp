#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "core/mpeg/CodeTables.h"
#include "tests/unit/gui/RunFixture.h"

namespace quadrel::test {
namespace {

class ManualChange : public RunFixture {
protected:
  void SetUp() override {
    RunFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    M1(*form_)->trigger();  // manual mode enables S1
    ASSERT_TRUE(S1(*form_)->isEnabled());
    List({CopySample("dvd_ntsc_43.mpg", "a.mpg"), CopySample("vcd_ntsc.mpg", "b.mpg"),
          CopySample("es_mpeg2.m2v", "c.m2v")});
    for (int row = 0; row < RowCount(); ++row) {
      planned_ << Status(row);
    }
  }

  void Select(std::initializer_list<int> rows) {
    ListView1(*form_)->clearSelection();
    for (const int row : rows) {
      ListView1(*form_)->topLevelItem(row)->setSelected(true);
    }
  }

  QStringList ComboItems() const {
    QStringList items;
    for (int i = 0; i < ComboBox1(*form_)->count(); ++i) {
      items << ComboBox1(*form_)->itemText(i);
    }
    return items;
  }

  static QStringList Names(const NameTable& table) {
    QStringList names;
    for (const char* name : table) {
      names << QString::fromUtf8(name);
    }
    return names;
  }

  QStringList Statuses() const {
    QStringList statuses;
    for (int row = 0; row < RowCount(); ++row) {
      statuses << Status(row);
    }
    return statuses;
  }

  QStringList planned_;  // the statuses the rows were listed with
};

TEST_F(ManualChange, OffersTheNamesOfTheOneSelectedRowsVersion) {
  const QString one_row = Utf8("手動変更は、選択ファイルを一つにしてください");
  Select({});
  S1(*form_)->trigger();
  Select({0, 1, 2});
  S1(*form_)->trigger();
  EXPECT_EQ(messages_, QStringList({one_row, one_row}));
  EXPECT_EQ(ComboBox1(*form_)->count(), 0);

  struct Case {
    int row;
    const NameTable& names;
  };
  const Case cases[] = {{1, kMpeg1AspectNames}, {0, kMpeg2AspectNames}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Select({c.row});
    S1(*form_)->trigger();
    // The position of a name is its code.
    EXPECT_EQ(ComboItems(), Names(c.names));
    EXPECT_EQ(ComboBox1(*form_)->currentText(), "");
  }
  // Filling the list is no change of the user's.
  EXPECT_EQ(Statuses(), planned_);
  EXPECT_EQ(messages_.size(), 2);

  // A refused S1 leaves the list as it was.
  Select({0, 2});
  S1(*form_)->trigger();
  EXPECT_EQ(messages_.size(), 3);
  EXPECT_EQ(ComboItems(), Names(kMpeg2AspectNames));
}

TEST_F(ManualChange, AChosenNameGoesToTheFirstSelectedRowAndExecuteWritesIt) {
  Select({0});
  S1(*form_)->trigger();
  // Chosen in a selection made bottom-up: the first selected row is the first in the list.
  ListView1(*form_)->clearSelection();
  for (const int row : {2, 0}) {
    ListView1(*form_)->topLevelItem(row)->setSelected(true);
  }
  ComboBox1(*form_)->setFocus();
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(ComboBox1(*form_), Qt::Key_Down);  // the user walks the list to code 4
  }
  EXPECT_EQ(ComboBox1(*form_)->currentText(), "2.21:1");
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
  EXPECT_EQ(Row(0)[app::kColumnTargetAspect], "2.21:1");
  EXPECT_EQ(Status(0), Utf8("2.21:1に変換します"));
  EXPECT_EQ(Statuses().mid(1), planned_.mid(1));

  ASSERT_TRUE(ExecuteAll());
  EXPECT_EQ(Status(0), Utf8("変換済(iniファイル作成)"));
  EXPECT_EQ(AspectCodes(File("a.mpg")), std::set<int>{4});
}

TEST_F(ManualChange, TypingWithNothingSelectedShowsTheMessageForEachKey) {
  ComboBox1(*form_)->lineEdit()->clear();
  Select({});
  QTest::keyClicks(ComboBox1(*form_)->lineEdit(), "16");
  EXPECT_EQ(messages_, QStringList(2, Utf8("選択状態にありません")));
  EXPECT_EQ(Statuses(), planned_);

  Select({1});
  QTest::keyClick(ComboBox1(*form_)->lineEdit(), Qt::Key_X);
  EXPECT_EQ(messages_.size(), 2);
  EXPECT_EQ(Row(1)[app::kColumnTargetAspect], "16x");
  EXPECT_EQ(Status(1), Utf8("16xに変換します"));
}

// The window sees Delete and Escape first, once each, wherever the focus is; the control then
// gets the key too.
TEST_F(ManualChange, DeleteAndEscapeWorkAlsoFromTheComboBoxTextField) {
  QLineEdit* field = ComboBox1(*form_)->lineEdit();
  field->setText("abc");
  field->setCursorPosition(0);
  const QString nothing_selected = Utf8("選択状態にありません");
  Select({});
  QTest::keyClick(field, Qt::Key_Delete);
  EXPECT_EQ(RowCount(), 3);
  EXPECT_EQ(field->text(), "bc");
  // The text changed with no row selected.
  EXPECT_EQ(messages_, QStringList{nothing_selected});

  // The rows go first; the text then changes with none of them left to take it.
  Select({0, 2});
  QTest::keyClick(field, Qt::Key_Delete);
  ASSERT_EQ(RowCount(), 1);
  EXPECT_EQ(Row(0)[app::kColumnFileName], "b.mpg");
  EXPECT_EQ(Status(0), planned_[1]);
  EXPECT_EQ(field->text(), "c");
  EXPECT_EQ(messages_, QStringList(2, nothing_selected));

  Select({0});
  QTest::keyClick(ListView1(*form_), Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(messages_.size(), 2);

  EXPECT_FALSE(form_->AbortRequested());
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(messages_.mid(2), QStringList{Utf8("ESC...中断します")});
  EXPECT_TRUE(form_->AbortRequested());
  // Escape where the list has the focus: still one message, not one per control it passes.
  QTest::keyClick(ListView1(*form_), Qt::Key_Escape);
  EXPECT_EQ(messages_.mid(3), QStringList{Utf8("ESC...中断します")});
}

}  // namespace
}  // namespace quadrel::test
