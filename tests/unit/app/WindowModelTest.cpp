// The window model without a window: its settings, the intake of files and discs, execute and
// restore over the rows with their outcomes, the busy rule and Escape, the manual change, and a
// model gone while its worker still answers.
#include "app/WindowModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Locations.h"
#include "tests/support/DiscBuilder.h"
#include "tests/support/TestFiles.h"
#include "tests/unit/app/WindowFixture.h"

namespace quadrel::test {
namespace {

using Strings = std::vector<std::string>;

class WindowModelTest : public WindowFixture {
protected:
  // A small MPEG-2 program stream at 4:3 in the test's folder; its path.
  std::string Video(const std::string& name) {
    const std::string path = File(name);
    WriteFile(path, DvdTitleStream(720, 480, 2, 4, 16));
    return path;
  }

  // Every file is listed as a row of its own.
  void List(const Strings& paths) {
    const size_t before = rows_->RowCount();
    model_->TakeIn(paths);
    ASSERT_EQ(rows_->RowCount(), before + paths.size());
  }
};

TEST_F(WindowModelTest, SettingsAtStartAndAtExit) {
  EXPECT_FALSE(model_->LoadSettings().has_value());
  EXPECT_TRUE(model_->KeepUpdateTime());
  EXPECT_FALSE(model_->AreaSearchOn());
  EXPECT_EQ(model_->AreaSearchCaption(), "ヘッダーを範囲検索する(256)(&S)");
  model_->SaveSettings({12, 34});
  EXPECT_EQ(ReadText(File("quadrel.ini")),
            "[position]\nTop=12\nLeft=34\n"
            "[setting]\nHeaderSearchLimit=256\nfileupdatekeep=1\nAreaSearchOn=0\n");

  WriteText(File("quadrel.ini"), "[setting]\nHeaderSearchLimit=1000\nAreaSearchOn=1\n");
  MakeModel();
  const auto position = model_->LoadSettings();
  ASSERT_TRUE(position.has_value());
  EXPECT_EQ(position->top, 0);
  EXPECT_EQ(position->left, 0);
  EXPECT_EQ(model_->HeaderSearchLimit(), 1000);
  EXPECT_FALSE(model_->KeepUpdateTime());  // a file without the key: off
  EXPECT_TRUE(model_->AreaSearchOn());
  EXPECT_EQ(model_->AreaSearchCaption(), "ヘッダーを範囲検索する(1000)(&S)");
  EXPECT_TRUE(view_.messages.empty());

  // A settings file that cannot be written is named.
  std::filesystem::remove(File("quadrel.ini"));
  std::filesystem::create_directory(File("quadrel.ini"));
  model_->SaveSettings({0, 0});
  EXPECT_EQ(view_.messages, Strings{File("quadrel.ini") + "に書き込めません"});
}

TEST_F(WindowModelTest, TakesInFilesAndDiscsAndTellsWhyOthersAreNot) {
  const std::string clip = Video("clip.mpg");
  WriteText(File("notes.txt"), "not a video\n");
  WriteFixtureDisc(File("film/VIDEO_TS"),
                   {{kAttributesNtsc16x9, {DvdTitleStream(720, 480, 3, 4, 8)}, true}});
  view_.panels[0] = "left over";
  model_->TakeIn({File("notes.txt"), clip, File("gone.mpg"), File("film")});

  ASSERT_EQ(rows_->RowCount(), 2u);
  EXPECT_EQ(Cell(0, app::kColumnStatus), "16:9に変換します(0)");
  EXPECT_EQ(Cell(0, app::kColumnFileName), "clip.mpg");
  EXPECT_EQ(Cell(0, app::kColumnDirectory) + Cell(0, app::kColumnFileName), clip);
  EXPECT_EQ(Cell(0, app::kColumnVersion), "2");
  EXPECT_EQ(Cell(0, app::kColumnSourceAspect), "4:3");
  EXPECT_EQ(Cell(0, app::kColumnTargetAspect), "16:9");
  EXPECT_EQ(Cell(0, app::kColumnStream), "PS");
  // A disc: a row per title set.
  EXPECT_EQ(Cell(1, app::kColumnFileName), "VTS_01");
  EXPECT_EQ(Cell(1, app::kColumnTargetAspect), "4:3");
  EXPECT_EQ(Cell(1, app::kColumnStream), "DVD");
  EXPECT_EQ(view_.messages, (Strings{"notes.txtは、MPEGではありません",
                                     "gone.mpg 何らかの原因で、読み書きができない状態です(1)\n"
                                     "ファイルが見つかりません"}));
  EXPECT_EQ(view_.panels[0], "");
}

TEST_F(WindowModelTest, ExecuteConvertsEachRowAndHandsOnTheResult) {
  const std::string a = Video("a.mpg");
  const std::string b = Video("b.mpg");
  List({a, b});
  const Bytes original = ReadFile(a);
  std::filesystem::remove(b);
  view_.acknowledge_results = true;

  ASSERT_TRUE(RunThrough(&app::WindowModel::Execute));
  ASSERT_EQ(view_.results.size(), 1u);
  const NotingView::ResultShown& shown = view_.results[0];
  EXPECT_EQ(shown.memo, "a.mpg\n変換済(iniファイル作成)\nb.mpg\nファイルをオープンできません(R)");
  EXPECT_EQ(view_.memo, (Strings{"a.mpg", "変換済(iniファイル作成)", "b.mpg",
                                 "ファイルをオープンできません(R)"}));
  EXPECT_EQ(view_.clipboard, shown.memo);
  EXPECT_EQ(shown.panel0, "アスペクト書き換え終了");
  EXPECT_EQ(shown.progress, 0);
  EXPECT_FALSE(shown.busy);
  // The button emptied the list; the panels are empty after the result window.
  EXPECT_EQ(rows_->RowCount(), 0u);
  EXPECT_EQ(view_.panels[0], "");
  EXPECT_EQ(view_.panels[1], "");
  EXPECT_TRUE(FileExists(File("a.ini")));
  EXPECT_NE(FirstDifference(original, ReadFile(a)), "equal");
  EXPECT_TRUE(view_.messages.empty());
}

TEST_F(WindowModelTest, ARunKeepsTheOthersOutAndEscapeStopsItsRows) {
  const Strings files = {Video("a.mpg"), Video("b.mpg"), Video("c.mpg")};
  List(files);
  const Bytes original = ReadFile(files[2]);

  HoldAtFirstMatch(files[0]);
  model_->Execute();
  ASSERT_TRUE(WaitUntilHeld());
  EXPECT_TRUE(model_->Busy());
  model_->Execute();
  model_->Restore();
  model_->SwitchMode();
  EXPECT_EQ(view_.messages, Strings(3, "処理中です"));
  EXPECT_FALSE(view_.manual);
  model_->Escape();
  EXPECT_EQ(view_.messages.back(), "ESC...中断します");
  ASSERT_TRUE(view_.PumpUntil([this] { return view_.runs_finished == 1; }));

  for (size_t row = 0; row < 3; ++row) {
    EXPECT_EQ(Cell(row, app::kColumnStatus), "ユーザーによる中断終了") << row;
  }
  EXPECT_EQ(view_.memo.size(), 6u);
  // The header changed before the stop is on record; the rows after it never reached the engine.
  EXPECT_TRUE(FileExists(File("a.ini")));
  EXPECT_FALSE(FileExists(File("b.ini")));
  EXPECT_EQ(FirstDifference(original, ReadFile(files[2])), "equal");
  EXPECT_FALSE(model_->Busy());

  // The next run starts afresh.
  ASSERT_TRUE(RunThrough(&app::WindowModel::Execute));
  EXPECT_EQ(Cell(2, app::kColumnStatus), "変換済(iniファイル作成)");
}

TEST_F(WindowModelTest, RestoreGivesEachVideoBackOrSaysWhyNot) {
  const std::string a = Video("a.mpg");
  const std::string b = Video("b.mpg");
  List({a});
  const Bytes original = ReadFile(a);
  ASSERT_TRUE(RunThrough(&app::WindowModel::Execute));
  List({b});
  view_.panels[1] = "left over";

  ASSERT_TRUE(RunThrough(&app::WindowModel::Restore));
  EXPECT_EQ(Cell(0, app::kColumnStatus), "復元済");
  EXPECT_EQ(Cell(1, app::kColumnStatus), "復元ファイルがありません");
  EXPECT_EQ(FirstDifference(original, ReadFile(a)), "equal");
  ASSERT_EQ(view_.results.size(), 2u);
  EXPECT_EQ(view_.results[1].memo, "a.mpg\n復元済\nb.mpg\n復元ファイルがありません");
  EXPECT_EQ(view_.results[1].panel0, "");
  EXPECT_EQ(view_.panels[1], "");
}

TEST_F(WindowModelTest, ManualChangeAndDelete) {
  List({Video("a.mpg"), Video("b.mpg")});
  model_->SwitchMode();
  EXPECT_TRUE(view_.manual);
  EXPECT_TRUE(model_->ManualMode());

  model_->OfferTargets();  // none selected
  rows_->Select(0);
  rows_->Select(1);
  model_->OfferTargets();  // two
  EXPECT_EQ(view_.messages, Strings(2, "手動変更は、選択ファイルを一つにしてください"));
  EXPECT_TRUE(view_.choices.empty());
  rows_->Select(1, false);
  model_->OfferTargets();
  ASSERT_EQ(view_.choices.size(), 16u);
  EXPECT_EQ(view_.choices[2], "4:3");
  EXPECT_EQ(view_.choices[3], "16:9");

  // The first selected row takes the name.
  rows_->Select(1);
  model_->ChooseTarget("1:1");
  EXPECT_EQ(Cell(0, app::kColumnTargetAspect), "1:1");
  EXPECT_EQ(Cell(0, app::kColumnStatus), "1:1に変換します");
  EXPECT_EQ(Cell(1, app::kColumnTargetAspect), "16:9");

  model_->DeleteSelectedRows();
  EXPECT_EQ(rows_->RowCount(), 0u);
  model_->ChooseTarget("4:3");
  EXPECT_EQ(view_.messages.back(), "選択状態にありません");
}

// Names in any script, and paths longer than Windows' old limit of 260 characters, reach the core
// as UTF-8 and are converted and restored like any other.
// Windows: disabled; under Wine one of the two videos is not listed yet (the console program's
// tests take both there).
#ifdef _WIN32
#define MAYBE_AnyNameAndLongPaths DISABLED_AnyNameAndLongPaths
#else
#define MAYBE_AnyNameAndLongPaths AnyNameAndLongPaths
#endif
TEST_F(WindowModelTest, MAYBE_AnyNameAndLongPaths) {
  // Hangul and an accented Latin letter: neither is in code page 932.
  const std::string named = Video("한국어 café.mpg");
  const std::string deep_folder = File(std::string(120, 'd') + "/" + std::string(120, 'e'));
  std::filesystem::create_directories(app::FilePath(deep_folder));
  const std::string deep = deep_folder + "/clip.mpg";
  WriteFile(deep, DvdTitleStream(720, 480, 2, 4, 16));
  ASSERT_GT(deep.size(), 260u);
  ASSERT_NO_FATAL_FAILURE(List({named, deep}));
  const Bytes original = ReadFile(deep);

  ASSERT_TRUE(RunThrough(&app::WindowModel::Execute));
  EXPECT_EQ(Cell(0, app::kColumnFileName), "한국어 café.mpg");
  EXPECT_EQ(Cell(0, app::kColumnStatus), "変換済(iniファイル作成)");
  EXPECT_EQ(Cell(1, app::kColumnStatus), "変換済(iniファイル作成)");
  EXPECT_TRUE(FileExists(File("한국어 café.ini")));
  EXPECT_TRUE(FileExists(deep_folder + "/clip.ini"));
  ASSERT_TRUE(RunThrough(&app::WindowModel::Restore));
  EXPECT_EQ(Cell(0, app::kColumnStatus), "復元済");
  EXPECT_EQ(FirstDifference(original, ReadFile(deep)), "equal");
}

// The window goes while a row is converted: the stop reaches the worker, and what it answers
// afterwards finds no model and does nothing.
TEST_F(WindowModelTest, WhatTheWorkerSendsAfterTheModelIsGoneIsDropped) {
  const std::string a = Video("a.mpg");
  List({a});
  HoldAtFirstMatch(a);
  model_->Execute();
  ASSERT_TRUE(WaitUntilHeld());
  model_.reset();
  view_.model = nullptr;
  view_.RunPosted();
  EXPECT_TRUE(view_.memo.empty());
  EXPECT_EQ(view_.runs_finished, 0);
  EXPECT_TRUE(FileExists(File("a.ini")));
}

}  // namespace
}  // namespace quadrel::test
