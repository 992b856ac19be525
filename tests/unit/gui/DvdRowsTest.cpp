// DVD-Video folders in the window program: a dropped disc becomes one row per title set, of kind
// "DVD"; execute converts each title set's VOBs and title attributes as one unit, Escape stops
// it, restore gives it back; a disc that is no whole DVD-Video disc gets a message and no row.
#include <QAction>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/DiscBuilder.h"
#include "tests/support/DiscFiles.h"
#include "tests/support/StreamBuilder.h"
#include "tests/unit/gui/RunFixture.h"

namespace quadrel::test {
namespace {

namespace fs = std::filesystem;

class DvdRows : public RunFixture {
protected:
  void SetUp() override {
    RunFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    // Title set 1: 4:3 in two title VOBs; title set 2: 16:9.
    WriteFixtureDisc(folder_,
                     {{kAttributesNtsc4x3,
                       {DvdTitleStream(720, 480, 2, 4, 64), DvdTitleStream(720, 480, 2, 4, 32)},
                       true},
                      {kAttributesNtsc16x9, {DvdTitleStream(720, 480, 3, 4, 32)}, true}});
    original_ = ReadFolder(folder_);
  }

  // An empty list, then the disc at `path` dropped on it.
  void DropDisc(const std::string& path) {
    ListView1(*form_)->clear();
    Drop({QString::fromStdString(path)});
    ASSERT_EQ(RowCount(), 2) << messages_.join("|").toStdString();
  }

  // The aspect field of each title set's own title attributes, as the file has it now.
  int IfoAspect(const char* name) const { return ReadFile(folder_ + "/" + name).at(0x200) & 0x0F; }

  std::string root_ = File("film");
  std::string folder_ = root_ + "/VIDEO_TS";
  FolderBytes original_;
};

TEST_F(DvdRows, ADroppedDiscBecomesARowPerTitleSet) {
  for (const std::string& path : {root_, folder_}) {
    SCOPED_TRACE(path);
    DropDisc(path);
    const QStringList first = Row(0);
    EXPECT_EQ(first[app::kColumnStatus], Utf8("16:9に変換します(0)"));
    EXPECT_EQ(first[app::kColumnFileName], "VTS_01");
    EXPECT_EQ(first[app::kColumnDirectory], QString::fromStdString(folder_ + "/"));
    EXPECT_EQ(first[app::kColumnVersion], "2");
    EXPECT_EQ(first[app::kColumnSourceAspect], "4:3");
    EXPECT_EQ(first[app::kColumnTargetAspect], "16:9");
    // The IFO's aspect beside the stream's, then the title set's stream: both VOBs' bytes.
    EXPECT_TRUE(first[app::kColumnInformation].startsWith("IFO 4:3 720x480 29.97fps"))
        << first[app::kColumnInformation].toStdString();
    EXPECT_TRUE(first[app::kColumnInformation].endsWith(" 196,608"));
    EXPECT_EQ(first[app::kColumnStream], "DVD");
    EXPECT_EQ(Row(1)[app::kColumnFileName], "VTS_02");
    EXPECT_EQ(Row(1)[app::kColumnSourceAspect], "16:9");
    EXPECT_EQ(Row(1)[app::kColumnTargetAspect], "4:3");
    EXPECT_TRUE(Row(1)[app::kColumnInformation].startsWith("IFO 16:9 "));
  }
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
  EXPECT_TRUE(CompareFolders(original_, ReadFolder(folder_)).empty());
}

TEST_F(DvdRows, ExecutedAndRestoredAsOneUnit) {
  DropDisc(root_);
  ASSERT_TRUE(ExecuteAll());
  EXPECT_EQ(LastMemoLines(), (QStringList{"VTS_01", Utf8("変換済(iniファイル作成)"), "VTS_02",
                                          Utf8("変換済(iniファイル作成)")}));
  EXPECT_EQ(AspectCodes(folder_ + "/VTS_01_1.VOB"), std::set<int>{3});
  EXPECT_EQ(AspectCodes(folder_ + "/VTS_01_2.VOB"), std::set<int>{3});
  EXPECT_EQ(AspectCodes(folder_ + "/VTS_02_1.VOB"), std::set<int>{2});
  EXPECT_EQ(IfoAspect("VTS_01_0.IFO"), 0xC);  // 16:9, both display formats
  EXPECT_EQ(IfoAspect("VTS_02_0.BUP"), 0x3);  // 4:3
  EXPECT_TRUE(fs::is_directory(folder_ + ".quadrel/VTS_02"));

  DropDisc(root_);
  ASSERT_TRUE(RestoreAll());
  EXPECT_EQ(Status(0), Utf8("復元済"));
  EXPECT_EQ(Status(1), Utf8("復元済"));
  EXPECT_TRUE(CompareFolders(original_, ReadFolder(folder_)).empty());
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

// A target other than 4:3 or 16:9 (chosen by hand) reaches no file of the disc.
TEST_F(DvdRows, OnlyFourThreeAndSixteenNineAreWritten) {
  DropDisc(root_);
  ListView1(*form_)->topLevelItem(0)->setText(app::kColumnTargetAspect, "1:1");
  ASSERT_TRUE(ExecuteAll());
  EXPECT_EQ(LastMemoLines()[1], Utf8("変換先アスペクトが不正です"));
  EXPECT_EQ(LastMemoLines()[3], Utf8("変換済(iniファイル作成)"));
  const FolderChanges changes = CompareFolders(original_, ReadFolder(folder_));
  EXPECT_EQ(changes.count("VTS_01_1.VOB") + changes.count("VTS_01_0.IFO"), 0u);
  EXPECT_FALSE(fs::exists(folder_ + ".quadrel/VTS_01"));
}

TEST_F(DvdRows, EscapeStopsTheTitleSetAndTheRest) {
  DropDisc(root_);
  HoldAtFirstMatch(folder_ + "/VTS_01");
  QSignalSpy finished(form_.get(), &gui::TForm1::RunFinished);
  E1(*form_)->trigger();
  ASSERT_TRUE(WaitUntilHeld());
  QTest::keyClick(ListView1(*form_), Qt::Key_Escape);
  ASSERT_TRUE(finished.wait(kRunTimeoutMs));
  EXPECT_EQ(Status(0), Utf8("ユーザーによる中断終了"));
  EXPECT_EQ(Status(1), Utf8("ユーザーによる中断終了"));
  // The first VOB's headers up to the stop changed; nothing after it.
  const FolderChanges changes = CompareFolders(original_, ReadFolder(folder_));
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes.count("VTS_01_1.VOB"), 1u);
  EXPECT_EQ(IfoAspect("VTS_01_0.IFO"), 0x3);

  DropDisc(root_);
  ASSERT_TRUE(RestoreAll());
  EXPECT_EQ(Status(0), Utf8("復元済"));
  EXPECT_EQ(Status(1), Utf8("復元ファイルがありません"));
  EXPECT_TRUE(CompareFolders(original_, ReadFolder(folder_)).empty());
}

TEST_F(DvdRows, ADiscThatIsNoWholeDiscGivesAMessage) {
  Bytes ifo = ReadFile(folder_ + "/VTS_02_0.IFO");
  ifo[11] = 'G';
  WriteFile(folder_ + "/VTS_02_0.IFO", ifo);
  Drop({QString::fromStdString(root_)});
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(messages_, QStringList{QString::fromStdString(folder_) +
                                   Utf8(" は変換できません\nVTS_02_0.IFOはDVD-VideoのIFOではありま"
                                        "せん(識別子が違います)")});
  EXPECT_FALSE(fs::exists(folder_ + ".quadrel"));
}

}  // namespace
}  // namespace quadrel::test
