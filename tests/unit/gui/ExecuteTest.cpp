#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "core/io/FileTime.h"
#include "tests/unit/gui/RunFixture.h"

namespace quadrel::test {
namespace {

using Execute = RunFixture;

// A time with nanoseconds, far from now, so that a time left to the system shows.
constexpr int64_t kOldTimeNs = 1000000000LL * 1000000000LL + 123456789LL;

TEST_F(Execute, AnEmptyListShowsAnEmptyResultAndEmptiesTheClipboard) {
  QGuiApplication::clipboard()->setText("left over");
  ASSERT_TRUE(ExecuteAll());
  ASSERT_EQ(results_.size(), 1);
  EXPECT_EQ(results_[0].memo, "");
  EXPECT_EQ(results_[0].panel0, Utf8("アスペクト書き換え終了"));
  EXPECT_FALSE(results_[0].busy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
  EXPECT_EQ(form_->PanelText(0), "");
  EXPECT_EQ(form_->PanelText(1), "");
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(Execute, TwoRowsKeepTheirModificationTimes) {
  const std::string a = CopySample("dvd_ntsc_43.mpg", "a.mpg");
  const std::string b = CopySample("es_mpeg1.m1v", "b.m1v");
  SetModificationTimeNs(a, kOldTimeNs);
  SetModificationTimeNs(b, kOldTimeNs + 1);
  List({a, b});
  keepupdate(*form_)->setChecked(true);
  acknowledge_results_ = true;

  ASSERT_TRUE(ExecuteAll());
  EXPECT_EQ(ModificationTimeNs(a), kOldTimeNs);
  EXPECT_EQ(ModificationTimeNs(b), kOldTimeNs + 1);
  // MPEG-2 4:3 goes to 16:9; MPEG-1 to the VideoCD code 12.
  EXPECT_EQ(AspectCodes(a), std::set<int>{3});
  EXPECT_EQ(AspectCodes(b), std::set<int>{12});

  ASSERT_EQ(results_.size(), 1);
  const ResultShown& shown = results_[0];
  const QStringList expected = {"a.mpg", Utf8("変換済(iniファイル作成)"), "b.m1v",
                                Utf8("変換済(iniファイル作成)")};
  EXPECT_EQ(shown.memo.split('\n'), expected);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), shown.memo);
  EXPECT_EQ(shown.panel0, Utf8("アスペクト書き換え終了"));
  EXPECT_EQ(shown.progress, 0);
  EXPECT_FALSE(shown.busy);
  // "了解" empties the list; the panels are emptied after the result window.
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(form_->PanelText(0), "");
  EXPECT_EQ(form_->PanelText(1), "");
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

TEST_F(Execute, EachRowGetsItsOwnOutcome) {
  const std::string gone = CopySample("es_mpeg2.m2v", "gone.m2v");
  const std::string wrong_target = CopySample("dvd_pal_169.mpg", "wrong.mpg");
  const std::string had_backup = CopySample("dvd_ntsc_43.mpg", "had.mpg");
  const std::string fresh = CopySample("es_mpeg2.m2v", "fresh.m2v");
  const std::string mpeg1_packs = CopySample("vcd_ntsc.mpg", "vcd.mpg");
  List({gone, wrong_target, had_backup, fresh, mpeg1_packs});
  std::filesystem::remove(gone);
  // A name of the MPEG-1 table on an MPEG-2 row: the text field takes any name.
  ListView1(*form_)->topLevelItem(1)->setText(app::kColumnTargetAspect, "16:9(PAL)");
  // The record of a run cut short after the first header.
  const std::vector<uint64_t> had_headers = FindSequenceHeaders(ReadFile(had_backup));
  ASSERT_GT(had_headers.size(), 1u);
  const std::string had_record = "36\r\n" + std::to_string(had_headers[0] + 7) + "\r\n";
  WriteText(File("had.ini"), had_record);
  const Bytes wrong_before = ReadFile(wrong_target);
  AreaSearch(*form_)->setChecked(false);

  ASSERT_TRUE(ExecuteAll());
  EXPECT_EQ(Status(0), Utf8("ファイルをオープンできません(R)"));
  EXPECT_EQ(Status(1), Utf8("変換先アスペクトが不正です"));
  EXPECT_EQ(Status(2), Utf8("変換済(iniファイル追記)"));
  EXPECT_EQ(Status(3), Utf8("変換済(iniファイル作成)"));
  // FFmpeg's VideoCD packs are MPEG-1 packs of 12 bytes.
  EXPECT_EQ(Status(4), Utf8("変換済(iniファイル作成)"));

  EXPECT_FALSE(FileExists(File("gone.ini")));
  EXPECT_EQ(FirstDifference(wrong_before, ReadFile(wrong_target)), "equal");
  EXPECT_FALSE(FileExists(File("wrong.ini")));
  // The headers after the first one were added to it.
  EXPECT_TRUE(ReadText(File("had.ini"))
                  .starts_with(had_record + std::to_string(had_headers[1] + 7) + "\r\n"));
  EXPECT_EQ(AspectCodes(had_backup), std::set<int>{3});
  EXPECT_TRUE(FileExists(File("fresh.ini")));
  EXPECT_EQ(AspectCodes(mpeg1_packs), std::set<int>{12});

  const QStringList memo = LastMemoLines();
  ASSERT_EQ(memo.size(), 10);
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(memo[2 * row], Row(row)[app::kColumnFileName]);
    EXPECT_EQ(memo[2 * row + 1], Status(row));
  }
}

// The two switches are read anew for each row, the header search limit comes from the settings
// file, and the busy flag keeps every other run and the mode switch out while one is going on.
TEST_F(Execute, SwitchesAreReadForEachRowAndOtherRunsWait) {
  CloseForm();
  // With a limit of 1 the area search tests no position at all and gives up at once, at 0.
  WriteText(SettingsPath(), "[setting]\nHeaderSearchLimit=1\n");
  MakeForm();
  const std::string first = CopySample("dvd_ntsc_43.mpg", "first.mpg");
  const std::string second = CopySample("dvd_ntsc_43.mpg", "second.mpg");
  SetModificationTimeNs(first, kOldTimeNs);
  SetModificationTimeNs(second, kOldTimeNs);
  List({first, second});
  const Bytes original = ReadFile(second);
  keepupdate(*form_)->setChecked(true);
  AreaSearch(*form_)->setChecked(false);

  HoldAtFirstMatch(first);
  QSignalSpy finished(form_.get(), &gui::TForm1::RunFinished);
  E1(*form_)->trigger();
  ASSERT_TRUE(WaitUntilHeld());
  EXPECT_TRUE(form_->Busy());
  // The match's panel text was posted before the hold; it shows once the window has taken it.
  EXPECT_TRUE(QTest::qWaitFor([this] { return form_->PanelText(0).left(4) == Utf8("処理中("); }))
      << form_->PanelText(0).toStdString();
  E1(*form_)->trigger();
  N1(*form_)->trigger();
  M1(*form_)->trigger();
  EXPECT_EQ(messages_, QStringList(3, Utf8("処理中です")));
  EXPECT_FALSE(PnlEasy(*form_)->isHidden());
  keepupdate(*form_)->setChecked(false);
  AreaSearch(*form_)->setChecked(true);
  Release();
  ASSERT_TRUE(finished.wait(kRunTimeoutMs));

  EXPECT_EQ(Status(0), Utf8("変換済(iniファイル作成)"));
  EXPECT_EQ(Status(1), Utf8("ストリームスキップが指定を越えました(0)"));
  EXPECT_EQ(FirstDifference(original, ReadFile(second)), "equal");
  EXPECT_EQ(ModificationTimeNs(first), kOldTimeNs);
  EXPECT_FALSE(form_->Busy());
}

TEST_F(Execute, EscapeStopsTheRowInProgressAndTheRest) {
  // Escape outside a run: the message, and the next run starts afresh.
  QTest::keyClick(ListView1(*form_), Qt::Key_Escape);
  EXPECT_EQ(messages_, QStringList{Utf8("ESC...中断します")});
  EXPECT_TRUE(form_->AbortRequested());

  const std::string a = CopySample("dvd_ntsc_43.mpg", "a.mpg");
  const std::string b = CopySample("dvd_ntsc_43.mpg", "b.mpg");
  const std::string c = CopySample("dvd_ntsc_43.mpg", "c.mpg");
  List({a, b, c});
  const Bytes original = ReadFile(c);

  HoldAtFirstMatch(b);
  QSignalSpy finished(form_.get(), &gui::TForm1::RunFinished);
  E1(*form_)->trigger();
  ASSERT_TRUE(WaitUntilHeld());
  QTest::keyClick(ListView1(*form_), Qt::Key_Escape);
  EXPECT_EQ(messages_.size(), 2);
  ASSERT_TRUE(finished.wait(kRunTimeoutMs));

  EXPECT_EQ(Status(0), Utf8("変換済(iniファイル作成)"));
  EXPECT_EQ(Status(1), Utf8("ユーザーによる中断終了"));
  EXPECT_EQ(Status(2), Utf8("ユーザーによる中断終了"));
  EXPECT_EQ(LastMemoLines().size(), 6);
  // The header changed before the stop stays changed and is on record; the last row was never
  // handed to the engine.
  const std::vector<uint64_t> headers = FindSequenceHeaders(original);
  ASSERT_FALSE(headers.empty());
  EXPECT_EQ(ReadText(File("b.ini")), "36\r\n" + std::to_string(headers[0] + 7) + "\r\n");
  EXPECT_EQ(FirstDifference(original, ReadFile(c)), "equal");
  EXPECT_FALSE(FileExists(File("c.ini")));
}

TEST_F(Execute, RowsDeletedOrAddedDuringARun) {
  const std::string a = CopySample("es_mpeg2.m2v", "a.m2v");
  const std::string b = CopySample("es_mpeg2.m2v", "b.m2v");
  const std::string c = CopySample("es_mpeg2.m2v", "c.m2v");
  const std::string d = CopySample("es_mpeg1.m1v", "d.m1v");
  WriteText(File("c.ini"), "36\r\n");  // so c's status differs from b's: lines added to it
  List({a, b, c});

  HoldAtFirstMatch(b);
  QSignalSpy finished(form_.get(), &gui::TForm1::RunFinished);
  E1(*form_)->trigger();
  ASSERT_TRUE(WaitUntilHeld());
  ListView1(*form_)->topLevelItem(1)->setSelected(true);
  QTest::keyClick(ListView1(*form_), Qt::Key_Delete);
  ASSERT_EQ(RowCount(), 2);
  List({d});
  Release();
  ASSERT_TRUE(finished.wait(kRunTimeoutMs));

  ASSERT_EQ(RowCount(), 3);
  EXPECT_EQ(Row(0)[app::kColumnFileName], "a.m2v");
  EXPECT_EQ(Status(0), Utf8("変換済(iniファイル作成)"));
  EXPECT_EQ(Row(1)[app::kColumnFileName], "c.m2v");
  EXPECT_EQ(Status(1), Utf8("変換済(iniファイル追記)"));
  EXPECT_EQ(Row(2)[app::kColumnFileName], "d.m1v");
  EXPECT_EQ(Status(2), Utf8("変換済(iniファイル作成)"));
  EXPECT_EQ(AspectCodes(d), std::set<int>{12});
  // The deleted row's file was converted all the same, and the result window says so.
  EXPECT_EQ(AspectCodes(b), std::set<int>{3});
  const QStringList expected = {
      "a.m2v", Utf8("変換済(iniファイル作成)"), "b.m2v", Utf8("変換済(iniファイル作成)"),
      "c.m2v", Utf8("変換済(iniファイル追記)"), "d.m1v", Utf8("変換済(iniファイル作成)")};
  EXPECT_EQ(LastMemoLines(), expected);
}

}  // namespace
}  // namespace quadrel::test
