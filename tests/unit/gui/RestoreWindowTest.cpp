#include <QAction>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <set>

#include "core/io/platform/LargeFile.h"
#include "core/undo/Restore.h"
#include "tests/unit/gui/RunFixture.h"

namespace quadrel::test {
namespace {

using RestoreWindow = RunFixture;

TEST_F(RestoreWindow, ConvertThenRestoreGivesTheOriginalBackEvenTwice) {
  const std::string a = CopySample("dvd_ntsc_43.mpg", "a.mpg");
  const std::string b = CopySample("es_mpeg1.m1v", "b.m1v");
  const Bytes original_a = ReadFile(a);
  const Bytes original_b = ReadFile(b);
  List({a, b});
  ASSERT_TRUE(ExecuteAll());
  ASSERT_NE(FirstDifference(original_a, ReadFile(a)), "equal");
  const std::string backup_a = ReadText(File("a.ini"));

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    form_->SetPanelText(0, "left over");
    ASSERT_TRUE(RestoreAll());
    EXPECT_EQ(FirstDifference(original_a, ReadFile(a)), "equal");
    EXPECT_EQ(FirstDifference(original_b, ReadFile(b)), "equal");
    EXPECT_EQ(ReadText(File("a.ini")), backup_a);
    EXPECT_EQ(Status(0), Utf8("復元済"));
    EXPECT_EQ(Status(1), Utf8("復元済"));
    const ResultShown& shown = results_.back();
    const QStringList expected = {"a.mpg", Utf8("復元済"), "b.m1v", Utf8("復元済")};
    EXPECT_EQ(shown.memo.split('\n'), expected);
    EXPECT_FALSE(shown.busy);
    EXPECT_EQ(shown.panel0, "");
    EXPECT_EQ(shown.panel1, "");
    EXPECT_EQ(shown.progress, 0);
  }
  EXPECT_EQ(results_.size(), 3);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

// Files whose matching headers carry different aspect codes (joined encodes): executed with the
// planned targets, then restored, each comes back byte for byte, its other codes included.
TEST_F(RestoreWindow, MixedAspectFilesComeBackWithEveryHeadersOwnCode) {
  struct Case {
    const char* sample;
    const char* name;
    std::set<int> codes;  // of the original's headers
    int target;           // planned: the other one of 4:3 and 16:9 than the first header's
  };
  const Case cases[] = {{"mixed_pal.m2v", "a.m2v", {2, 3}, 2},
                        {"mixed3_pal.m2v", "b.m2v", {1, 2, 3}, 3},
                        {"mixed_dvd.mpg", "c.mpg", {2, 3}, 2}};
  std::vector<std::string> paths;
  std::vector<Bytes> originals;
  for (const Case& c : cases) {
    if (SamplePath(c.sample).empty()) {
      GTEST_SKIP() << "sample " << c.sample << " missing; run scripts/make-samples";
    }
    paths.push_back(CopySample(c.sample, c.name));
    originals.push_back(ReadFile(paths.back()));
    ASSERT_EQ(AspectCodes(paths.back()), c.codes);
  }
  List(paths);
  ASSERT_TRUE(ExecuteAll());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(AspectCodes(paths[i]), std::set<int>{cases[i].target});
    // Some lines carry the header's own byte after the position.
    EXPECT_NE(ReadText(*BackupFilePathFor(paths[i])).find(' '), std::string::npos);
  }

  ASSERT_TRUE(RestoreAll());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(Status(static_cast<int>(i)), Utf8("復元済"));
    EXPECT_EQ(FirstDifference(originals[i], ReadFile(paths[i])), "equal");
  }
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

bool FailEveryWrite(FileOp op) {
  return op == FileOp::kWrite;
}

TEST_F(RestoreWindow, EachRowGetsItsRestoreOutcome) {
  struct Case {
    const char* name;
    const char* backup;  // the backup file's text; nullptr: none
    bool video_deleted;
    const char* status;
  };
  // Every write to a video fails in this run, so a row with positions to restore fails, and the
  // rows that must write nothing show that they tried nothing.
  const Case cases[] = {
      {"never.m2v", nullptr, false, "復元ファイルがありません"},
      {"first_line_only.m2v", "36\r\n", false, "復元済"},
      {"beyond_the_end.m2v", "36\r\n7\r\n99999999\r\n", false, "復元ファイルが不正です"},
      // Byte 3 is the start code's 0xB3: no aspect byte of 4:3 at 29.97 Hz (0x24) converted.
      {"not_a_header.m2v", "36\r\n7\r\n3\r\n", false, "復元ファイルが不正です"},
      {"not_a_number.m2v", "thirty-six\r\n7\r\n", false, "復元ファイルが不正です"},
      // A line's own byte: one blank, a number 0-255, nothing after it.
      {"own_byte_256.m2v", "36\r\n7 256\r\n", false, "復元ファイルが不正です"},
      {"own_byte_x.m2v", "36\r\n7 x\r\n", false, "復元ファイルが不正です"},
      {"own_byte_two_blanks.m2v", "36\r\n7  35\r\n", false, "復元ファイルが不正です"},
      {"own_byte_trailing_blank.m2v", "36\r\n7 35 \r\n", false, "復元ファイルが不正です"},
      {"deleted.m2v", "36\r\n7\r\n", true, "ファイルをオープンできません(R/W)"},
      {"deleted_no_backup.m2v", nullptr, true, "復元ファイルがありません"},
      {"write_fails.m2v", "36\r\n7\r\n", false, "復元に失敗しました"},
  };
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    paths.push_back(CopySample("es_mpeg2.m2v", c.name));
  }
  List(paths);
  const Bytes original = ReadFile(paths[0]);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    if (c.backup != nullptr) {
      WriteText(*BackupFilePathFor(paths[i]), c.backup);
    }
    if (c.video_deleted) {
      std::filesystem::remove(paths[i]);
    }
  }

  SetFileFaultHook(&FailEveryWrite);
  const bool finished = RestoreAll();
  SetFileFaultHook(nullptr);
  ASSERT_TRUE(finished);

  const QStringList memo = LastMemoLines();
  ASSERT_EQ(memo.size(), 2 * static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const int row = static_cast<int>(i);
    EXPECT_EQ(Status(row), Utf8(c.status));
    EXPECT_EQ(memo[2 * row], Utf8(c.name));
    EXPECT_EQ(memo[2 * row + 1], Utf8(c.status));
    if (!c.video_deleted) {
      EXPECT_EQ(FirstDifference(original, ReadFile(paths[i])), "equal");
    }
  }
}

}  // namespace
}  // namespace quadrel::test
