// A conversion killed outright (SIGKILL) just before its k-th write or its k-th sync, for k over
// a range: whatever the moment, the backup file reads, and the restore gives the original file
// back byte for byte.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "core/Restore.h"
#include "tests/hardening/HardeningSupport.h"

namespace quadrel::test {
namespace {

// Where the child ends itself: before the `count`-th operation of kind `op`.
FileOp g_kill_op = FileOp::kWrite;
uint64_t g_kill_count = 0;

void KillHere(FileOp op, uint64_t count) {
  if (op == g_kill_op && count == g_kill_count) {
    ::raise(SIGKILL);
  }
}

class KillTest : public testing::Test {
protected:
  // Converts a fresh copy of `original` in a child that is killed before the `count`-th `op`;
  // true when the kill came (false: the conversion ended before).
  bool ConvertAndKill(const Bytes& original, FileOp op, uint64_t count) {
    std::filesystem::remove(backup_);
    WriteFile(video_, original);
    const pid_t child = ::fork();
    if (child == 0) {
      g_kill_op = op;
      g_kill_count = count;
      FaultPlan plan;
      plan.on_operation = KillHere;
      g_fault_plan = plan;
      SetFileFaultHook(FaultPlanHook);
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

  // Kills before each write in `writes` and before every sync; returns the kills made.
  int KillThroughout(const Bytes& original, const std::vector<uint64_t>& writes) {
    int kills = 0;
    for (const uint64_t k : writes) {
      SCOPED_TRACE(testing::Message() << "killed before write " << k);
      kills += ConvertAndKill(original, FileOp::kWrite, k) ? 1 : 0;
      ExpectRestorable(original);
      if (HasFailure()) {
        return kills;
      }
    }
    for (uint64_t k = 1;; ++k) {
      SCOPED_TRACE(testing::Message() << "killed before sync " << k);
      if (!ConvertAndKill(original, FileOp::kSync, k)) {
        break;
      }
      ++kills;
      ExpectRestorable(original);
      if (HasFailure()) {
        return kills;
      }
    }
    return kills;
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
  std::vector<uint64_t> writes;
  for (uint64_t k = 1; k <= 16; ++k) {
    writes.push_back(k);  // beyond the last write too: the run then ends well
  }
  const int kills = KillThroughout(ReadWhole(sample), writes);
  EXPECT_GE(kills, 14);
  std::printf("program stream: killed %d times\n", kills);
}

// Headers of 16:9 and 4:3 joined in one stream: whatever the moment of the kill, the lines on
// record give each changed header its own former byte back.
TEST_F(KillTest, MixedAspectProgramStreamComesBack) {
  const std::string sample = SamplePath("mixed_dvd.mpg");
  if (sample.empty()) {
    GTEST_SKIP() << "the FFmpeg sample mixed_dvd.mpg is not there";
  }
  std::vector<uint64_t> writes;
  for (uint64_t k = 1; k <= 22; ++k) {
    writes.push_back(k);
  }
  // Nine headers: at least their nine byte writes and the backup file's first are kill points.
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
  // Write 1 is the first line, then 256 positions, the batch's 256 bytes, the next 256
  // positions, and so on: kill at the start, around each change of kind, and at the end.
  std::vector<uint64_t> writes;
  for (const uint64_t around : {1u, 257u, 513u, 769u, 1025u, 1281u, 1537u, 1769u, 2001u}) {
    for (uint64_t k = around > 3 ? around - 3 : 1; k <= around + 3; ++k) {
      writes.push_back(k);
    }
  }
  const int kills = KillThroughout(stream, writes);
  EXPECT_GE(kills, 55);
  std::printf("bare stream: killed %d times\n", kills);
}

}  // namespace
}  // namespace quadrel::test
