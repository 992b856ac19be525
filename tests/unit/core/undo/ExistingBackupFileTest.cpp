#include "core/undo/ExistingBackupFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/io/File.h"
#include "core/undo/SideFiles.h"
#include "tests/support/FaultPlan.h"
#include "tests/support/TestFiles.h"

namespace quadrel {
namespace {

using test::Bytes;

class ExistingBackupFileTest : public testing::Test {
protected:
  // A video of 64 bytes: byte 7 holds 0x34 (a 4:3 header at frame-rate code 4 made 16:9), byte
  // 40 0x24 (one as it was), byte 50 0xFC (an information file's attributes made 16:9).
  void SetUp() override {
    Bytes video(64, 0x11);
    video[7] = 0x34;
    video[40] = 0x24;
    video[50] = 0xFC;
    test::WriteFile(video_, video);
  }

  ExistingBackupFile Check(const std::string& text, std::optional<uint8_t> field_mask = {}) {
    test::WriteText(backup_, text);
    auto video = File::Open(video_, AccessMode::kReadWrite);
    EXPECT_TRUE(video.has_value());
    return ExistingBackupFile::Check(*video, BackupRecord{backup_, field_mask});
  }

  test::TempDir dir_;
  std::string video_ = dir_.File("clip.mpg");
  std::string backup_ = dir_.File("clip.ini");
};

// The record of this video is one the restore would take: it reads, and every position holds a
// byte that its line accounts for. Anything else of the name is not.
TEST_F(ExistingBackupFileTest, TheVerdictIsTheRestoresOwn) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<uint8_t> field_mask;
    BackupVerdict verdict;
  };
  const Case cases[] = {
      {"its own positions, converted or not", "36\r\n7\r\n40\r\n", {}, BackupVerdict::kOfThisVideo},
      {"a torn last line", "36\r\n7\r\n4", {}, BackupVerdict::kOfThisVideo},
      {"H.264 lines", "52\r\n7 52 240\r\n", {}, BackupVerdict::kOfThisVideo},
      {"an information file's record", "243\r\n50\r\n", 0x0F, BackupVerdict::kOfThisVideo},
      {"another frame rate at a position", "36\r\n7\r\n41\r\n", {}, BackupVerdict::kOtherVideo},
      {"a position beyond the end", "36\r\n7\r\n64\r\n", {}, BackupVerdict::kOtherVideo},
      {"the bits outside the attributes' field", "3\r\n50\r\n", 0x0F, BackupVerdict::kOtherVideo},
      {"another program's INI file", "[setting]\r\nkeep=1\r\n", {}, BackupVerdict::kNotABackupFile},
      {"an empty file", "", {}, BackupVerdict::kNotABackupFile},
      {"no whole first line", "36", {}, BackupVerdict::kNotABackupFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ExistingBackupFile existing = Check(c.text, c.field_mask);
    EXPECT_EQ(existing.verdict(), c.verdict);
    EXPECT_EQ(existing.path(), backup_);
  }

  std::filesystem::remove(backup_);
  std::filesystem::create_directory(backup_);  // a folder of that name cannot be read
  auto video = File::Open(video_, AccessMode::kReadWrite);
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ(ExistingBackupFile::Check(*video, {backup_, std::nullopt}).verdict(),
            BackupVerdict::kUnreadable);
  std::filesystem::remove(backup_);

  // A video that cannot be read is not judged.
  test::WriteText(backup_, "36\r\n7\r\n");
  test::FaultPlan plan;
  plan.Fail(FileOp::kRead, "clip.mpg");
  test::ScopedFaultPlan scope(plan);
  auto unreadable = File::Open(video_, AccessMode::kReadWrite);
  ASSERT_TRUE(unreadable.has_value());
  EXPECT_EQ(ExistingBackupFile::Check(*unreadable, {backup_, std::nullopt}).verdict(),
            BackupVerdict::kVideoUnreadable);
}

TEST_F(ExistingBackupFileTest, HoldsItsPositionsWhateverTheirOrder) {
  // A run cut short, then one that went on: the second run's lines come after the first's.
  const ExistingBackupFile existing = Check("36\r\n40\r\n7 36\r\n");
  ASSERT_TRUE(existing.of_this_video());
  EXPECT_TRUE(existing.Holds(7));
  EXPECT_TRUE(existing.Holds(40));
  EXPECT_FALSE(existing.Holds(8));
  EXPECT_FALSE(existing.Holds(0));
  EXPECT_EQ(existing.first_byte(), 36);
  EXPECT_EQ(existing.length(), 14u);
}

// Lines go after the whole lines of the file gone on with, in the form a new file's take (the
// first line's byte stands for a line without its own); a line a power loss cut short goes first.
TEST_F(ExistingBackupFileTest, TheWriterAppendsAfterTheWholeLines) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"whole lines", "36\r\n7\r\n", "36\r\n7\r\n40\r\n41 37\r\n"},
      {"a torn line, longer than the lines appended", "36\r\n7\r\n1234567890",
       "36\r\n7\r\n40\r\n41 37\r\n"},
      {"lines ending in LF alone", "36\n7\n", "36\n7\n40\r\n41 37\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ExistingBackupFile existing = Check(c.before);
    ASSERT_TRUE(existing.of_this_video());
    BackupFileWriter writer;
    ASSERT_TRUE(writer.Continue(existing));
    writer.AppendPosition(40, 0x24);
    writer.AppendPosition(41, 0x25);
    EXPECT_EQ(writer.Commit(), 2u);
    EXPECT_TRUE(writer.Finish());
    EXPECT_FALSE(writer.removed());
    EXPECT_EQ(test::ReadText(backup_), c.after);
    EXPECT_FALSE(test::FileExists(backup_ + kBackupTempSuffix));
  }
}

// A run with nothing new to record never opens the file for writing; one whose lines cannot go
// in (the file cannot be opened for writing, or is shorter than when it was checked) gets no
// position on record, and nothing more is recorded after it.
TEST_F(ExistingBackupFileTest, AFileThatCannotTakeTheLines) {
  struct Case {
    const char* what;
    std::string record;
    std::string by_the_commit;  // what the file holds when the lines come (empty: as checked)
    bool opens;                 // for writing
    uint64_t lines;             // queued, each committed on its own
  };
  const Case cases[] = {
      {"nothing to record, a torn line kept", "36\r\n7\r\n12", "", false, 0},
      {"not opened for writing", "36\r\n7\r\n", "", false, 2},
      {"cut shorter since the check", "36\r\n7\r\n40\r\n", "36\r\n7\r\n", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ExistingBackupFile existing = Check(c.record);
    ASSERT_TRUE(existing.of_this_video());
    if (!c.by_the_commit.empty()) {
      test::WriteText(backup_, c.by_the_commit);
    }
    test::FaultPlan plan;
    if (!c.opens) {
      plan.FailFrom(FileOp::kOpen, "clip.ini");
    }
    {
      test::ScopedFaultPlan scope(plan);
      BackupFileWriter writer;
      ASSERT_TRUE(writer.Continue(existing));
      for (uint64_t k = 0; k < c.lines; ++k) {
        writer.AppendPosition(41 + k, 0x24);
        EXPECT_EQ(writer.Commit(), 0u);
      }
      EXPECT_EQ(writer.Commit(), 0u);  // nothing queued
      EXPECT_TRUE(writer.Finish());
      EXPECT_EQ(writer.positions_written(), 0u);
    }
    if (c.lines == 0) {
      EXPECT_EQ(plan.Seen(FileOp::kOpen, "clip.ini"), 0u);
    }
    // Nothing written: not the lines, not zeros to a length the file no longer has.
    EXPECT_EQ(test::ReadText(backup_), c.by_the_commit.empty() ? c.record : c.by_the_commit);
  }
}

}  // namespace
}  // namespace quadrel
