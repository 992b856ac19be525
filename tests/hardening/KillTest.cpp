// A conversion killed outright (SIGKILL) just before its k-th write or its k-th sync, for k over
// a range, and at each step that brings the backup file into being: whatever the moment, the
// backup file reads, the restore gives the original file back byte for byte, and the next
// conversion records its changes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "core/undo/Restore.h"
#include "tests/hardening/HardeningSupport.h"

namespace quadrel::test {
namespace {

class KillTest : public testing::Test {
protected:
  // Converts a fresh copy of `original` in a child that is killed before the `count`-th `op` on
  // `file_name` (empty: on any file); true when the kill came (false: the conversion ended
  // before).
  bool ConvertAndKill(const Bytes& original, FileOp op, uint64_t count,
                      const std::string& file_name = {}) {
    std::filesystem::remove(backup_);
    std::filesystem::remove(backup_ + kBackupTempSuffix);
    WriteFile(video_, original);
    const pid_t child = ::fork();
    if (child == 0) {
      FaultPlan plan;
      plan.Before(op, file_name, count, [] { ::raise(SIGKILL); });
      ScopedFaultPlan scope(plan);
      RecordingHooks hooks;
      ConversionJob job;
      job.path = video_;
      job.target_aspect = 3;
      const int32_t rc = RewriteAspect(job, hooks, kDefaultHeaderSearchLimit, 65536);
      ::_exit(rc == RC_BACKUP_CREATED ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGKILL);
      return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return false;
  }

  // After a kill: the original comes back from the backup file; without positions on record
  // nothing was changed.
  void ExpectRestorable(const Bytes& original) {
    const Bytes after = ReadWhole(video_);
    ASSERT_EQ(after.size(), original.size());
    const auto backup = FileExists(backup_) ? ReadBackupFile(backup_) : std::nullopt;
    if (!backup || backup->positions.empty()) {
      EXPECT_TRUE(after == original) << FirstDifference(original, after);
      return;
    }
    // Only whole lines are there, ascending, and no changed byte is missing from them.
    for (size_t k = 1; k < backup->positions.size(); ++k) {
      EXPECT_LT(backup->positions[k - 1], backup->positions[k]);
    }
    const RestoreResult restore = RestoreFile(video_);
    EXPECT_EQ(restore.status, RestoreStatus::kRestored);
    EXPECT_EQ(restore.bytes_written, backup->positions.size());
    const Bytes restored = ReadWhole(video_);
    EXPECT_TRUE(restored == original) << FirstDifference(original, restored);
  }

  // Kills before each of the `video_writes` (the n-th byte written to the video), before every
  // write, sync and rename of the backup file and every sync of any file that a clean conversion
  // makes; returns the kills made (each point is met, so every one of them is a kill).
  int KillThroughout(const Bytes& original, const std::vector<uint64_t>& video_writes) {
    FaultPlan counting;
    {
      WriteFile(video_, original);
      std::filesystem::remove(backup_);
      ScopedFaultPlan scope(counting);
      RecordingHooks hooks;
      ConversionJob job;
      job.path = video_;
      job.target_aspect = 3;
      EXPECT_EQ(RewriteAspect(job, hooks, kDefaultHeaderSearchLimit, 65536), RC_BACKUP_CREATED);
    }
    struct Point {
      FileOp op;
      std::string file;
      uint64_t nth;
    };
    std::vector<Point> points;
    for (const uint64_t k : video_writes) {
      points.push_back({FileOp::kWrite, "clip.mpg", k});
    }
    for (const FaultPlan::Count& kind : counting.Counts()) {
      const bool backup = kind.file_name == "clip.ini.tmp";
      if ((backup && kind.op != FileOp::kCreate) || kind.op == FileOp::kSync) {
        for (uint64_t k = 1; k <= kind.seen; ++k) {
          points.push_back({kind.op, kind.file_name, k});
        }
      }
    }
    int kills = 0;
    for (const Point& point : points) {
      SCOPED_TRACE(testing::Message() << "killed before " << FileOpName(point.op) << " "
                                      << point.nth << " of " << point.file);
      kills += ConvertAndKill(original, point.op, point.nth, point.file) ? 1 : 0;
      ExpectRestorable(original);
      if (HasFailure()) {
        return kills;
      }
    }
    EXPECT_EQ(kills, static_cast<int>(points.size()));
    return kills;
  }

  // After a kill: a second conversion runs to its end and records every change it makes (a
  // temporary file the kill left does not keep it from making the backup file).
  void ExpectNextConversionRecords(const Bytes& original) {
    RestoreFromBackup(video_);
    std::filesystem::remove(backup_);
    RecordingHooks hooks;
    ConversionJob job;
    job.path = video_;
    job.target_aspect = 3;
    EXPECT_EQ(RewriteAspect(job, hooks, kDefaultHeaderSearchLimit), RC_BACKUP_CREATED);
    EXPECT_FALSE(FileExists(backup_ + kBackupTempSuffix));
    const auto backup = ReadBackupFile(backup_);
    ASSERT_TRUE(backup.has_value());
    EXPECT_FALSE(backup->positions.empty());
    EXPECT_EQ(RestoreFile(video_).status, RestoreStatus::kRestored);
    EXPECT_TRUE(ReadWhole(video_) == original);
  }

  ScratchDir dir_;
  std::string video_ = dir_.File("clip.mpg");
  std::string backup_ = dir_.File("clip.ini");
};

TEST_F(KillTest, ProgramStreamComesBack) {
  const std::string sample = SamplePath("dvd_ntsc_43.mpg");
  if (sample.empty()) {
    GTEST_SKIP() << "the FFmpeg sample dvd_ntsc_43.mpg is not there";
  }
  // Its few headers: before each of their bytes.
  std::vector<uint64_t> writes;
  for (uint64_t k = 1; k <= 6; ++k) {
    writes.push_back(k);
  }
  const int kills = KillThroughout(ReadWhole(sample), writes);
  EXPECT_GE(kills, 12);
  std::printf("program stream: killed %d times\n", kills);
}

// Headers of 16:9 and 4:3 joined in one stream: whatever the moment of the kill, the lines on
// record give each changed header its own former byte back.
TEST_F(KillTest, MixedAspectProgramStreamComesBack) {
  const std::string sample = SamplePath("mixed_dvd.mpg");
  if (sample.empty()) {
    GTEST_SKIP() << "the FFmpeg sample mixed_dvd.mpg is not there";
  }
  // Nine headers: before each of their nine bytes, and at every step of the backup file.
  std::vector<uint64_t> writes;
  for (uint64_t k = 1; k <= 9; ++k) {
    writes.push_back(k);
  }
  const int kills = KillThroughout(ReadWhole(sample), writes);
  EXPECT_GE(kills, 10);
  std::printf("mixed program stream: killed %d times\n", kills);
}

// 1,000 headers: their positions reach the backup file in batches of 256 before the bytes.
TEST_F(KillTest, BareStreamComesBackAcrossBatches) {
  Bytes stream;
  for (int i = 0; i < 1000; ++i) {
    stream =
        Concat({stream, SequenceHeader(720, 480, 2, 4), PictureData(25, static_cast<uint8_t>(i))});
  }
  // Batches of 256: kill at the first bytes, around each batch's end and at the last bytes.
  std::vector<uint64_t> writes;
  for (const uint64_t around : {1u, 256u, 512u, 768u, 1000u}) {
    for (uint64_t k = around > 2 ? around - 2 : 1; k <= std::min<uint64_t>(around + 2, 1000); ++k) {
      writes.push_back(k);
    }
  }
  const int kills = KillThroughout(stream, writes);
  EXPECT_GE(kills, 25);
  std::printf("bare stream: killed %d times\n", kills);
}

// The steps that bring the backup file into being: its temporary file made, its first line and
// first positions written and synced, renamed, the folder synced. A kill at any of them leaves
// either no backup file (and the video as it was) or one that holds positions; never a backup file
// without positions that would keep later conversions from recording theirs.
TEST_F(KillTest, BackupFileComesIntoBeingWithItsFirstPosition) {
  const std::string sample = SamplePath("dvd_ntsc_43.mpg");
  if (sample.empty()) {
    GTEST_SKIP() << "the FFmpeg sample dvd_ntsc_43.mpg is not there";
  }
  const Bytes original = ReadWhole(sample);
  const std::string folder = std::filesystem::path(video_).parent_path().filename().string();
  struct Point {
    const char* name;
    FileOp op;
    std::string file;
    uint64_t nth;
  };
  const Point points[] = {
      {"before the first line", FileOp::kWrite, "clip.ini.tmp", 1},
      {"before the first positions", FileOp::kWrite, "clip.ini.tmp", 2},
      {"before their sync", FileOp::kSync, "clip.ini.tmp", 1},
      {"before the rename", FileOp::kRename, "clip.ini.tmp", 1},
      {"before the folder's sync", FileOp::kSync, folder, 1},
      {"before the first byte", FileOp::kWrite, "clip.mpg", 1},
  };
  for (const Point& point : points) {
    SCOPED_TRACE(point.name);
    ASSERT_TRUE(ConvertAndKill(original, point.op, point.nth, point.file));
    if (FileExists(backup_)) {
      const auto backup = ReadBackupFile(backup_);
      ASSERT_TRUE(backup.has_value());
      EXPECT_FALSE(backup->positions.empty());
    }
    ExpectRestorable(original);
    ExpectNextConversionRecords(original);
    if (HasFailure()) {
      return;
    }
  }
}

}  // namespace
}  // namespace quadrel::test
