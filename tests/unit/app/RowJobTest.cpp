// A row of execute without a window: the job made from the row's texts, and its run.
#include "app/RowJob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/ResultTexts.h"
#include "core/nal/SarTable.h"
#include "core/undo/Restore.h"
#include "tests/support/RecordingHooks.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {
namespace {

using app::RowCells;
using app::RowJob;
using app::RowOutcome;
using app::RowPhase;

TEST(RowJob, TargetCodeComesFromTheNameInTheVersionsTable) {
  struct Case {
    const char* version;
    const char* target;
    int32_t code;
  };
  const Case cases[] = {
      {"1", "4:3(NTSC)", 12},
      {"1", "forbidden(0)", 0},
      {"2", "16:9", 3},
      {"2", "(15)", 15},
      {"2", "16:9(PAL)", app::kNoSuchAspect},  // an MPEG-1 name on an MPEG-2 row
      {"1", "16:9", app::kNoSuchAspect},
      {"2", "", app::kNoSuchAspect},
      {"x", "4:3", 2},  // not a number: the MPEG-2 table
      // H.264 rows: table E-1, with or without the display aspect in front.
      {"H.264", "4:3 SAR 1:1(1)", 1},
      {"H.264", "SAR 2:1(16)", 16},
      {"H.264", "Unspecified(0)", 0},
      {"H.264", "16:9", nal::kNoSuchAspectIdc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.target);
    const RowJob job = app::MakeRowJob({"/v/", "clip.mpg", c.version, c.target}, false, false);
    EXPECT_EQ(job.target_code, c.code);
    EXPECT_EQ(job.last_code, std::string(c.version) == "H.264" ? 16 : 15);
  }
  EXPECT_EQ(app::RowVersion("1"), 1);
  EXPECT_EQ(app::RowVersion("2"), 2);
  EXPECT_EQ(app::RowVersion(""), 0);
  EXPECT_EQ(app::RowVersion("1a"), 0);

  const RowJob job = app::MakeRowJob({"/v/", "clip.mpg", "2", "4:3"}, true, true);
  EXPECT_EQ(job.path, "/v/clip.mpg");
  EXPECT_EQ(job.flags, FLAG_AREA_SEARCH);
  EXPECT_TRUE(job.keep_update_time);
  EXPECT_EQ(app::MakeRowJob({"/v/", "clip.mpg", "2", "4:3"}, false, false).flags, 0);
}

// Far from now, with a fraction that Windows keeps too (its file times count 100 ns).
constexpr int64_t kOldTimeNs = 1000000000LL * 1000000000LL + 987654300LL;

class RowRun : public testing::Test {
protected:
  void SetUp() override {
    if (SamplePath("dvd_ntsc_43.mpg").empty()) {
      GTEST_SKIP() << "sample missing; run scripts/make-samples";
    }
    std::filesystem::copy_file(SamplePath("dvd_ntsc_43.mpg"), video_);
    SetModificationTimeNs(video_, kOldTimeNs);
    original_ = ReadFile(video_);
  }

  RowOutcome Run(const RowJob& job) {
    phases_.clear();
    return app::PerformRowJob(job, hooks_, kDefaultHeaderSearchLimit, stop_,
                              [this](RowPhase phase) { phases_.push_back(phase); });
  }

  RowJob Job(int32_t target, bool keep = true) const {
    RowJob job;
    job.path = video_;
    job.target_code = target;
    job.keep_update_time = keep;
    return job;
  }

  TempDir dir_;
  std::string video_ = dir_.File("clip.mpg");
  std::string backup_ = dir_.File("clip.ini");
  Bytes original_;
  RecordingHooks hooks_;
  std::atomic<bool> stop_{false};
  std::vector<RowPhase> phases_;
};

// Rows the engine must not see: nothing of the file changes, its time included.
TEST_F(RowRun, RowsThatNeverReachTheEngine) {
  struct Case {
    const char* name;
    std::string path;
    int32_t target;
    bool stop;
    RowOutcome::Kind kind;
    const char* status;
  };
  const Case cases[] = {
      {"missing file", dir_.File("gone.mpg"), 3, false, RowOutcome::Kind::kCannotOpen,
       "ファイルをオープンできません(R)"},
      {"target not in the table", video_, app::kNoSuchAspect, false,
       RowOutcome::Kind::kInvalidTarget, "変換先アスペクトが不正です"},
      {"stop asked for before", video_, 3, true, RowOutcome::Kind::kAborted,
       "ユーザーによる中断終了"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stop_ = c.stop;
    RowJob job = Job(c.target);
    job.path = c.path;
    const RowOutcome outcome = Run(job);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(app::ConvertStatusText(outcome), c.status);
    EXPECT_TRUE(hooks_.events.empty());
    EXPECT_TRUE(phases_.empty());
    EXPECT_EQ(FirstDifference(original_, ReadFile(video_)), "equal");
    EXPECT_EQ(ModificationTimeNs(video_), kOldTimeNs);
    EXPECT_FALSE(FileExists(backup_));
  }
}

TEST_F(RowRun, TheLastWriteTimeIsKeptOnlyWhenAsked) {
  RowOutcome outcome = Run(Job(3, /*keep=*/true));
  EXPECT_EQ(outcome.kind, RowOutcome::Kind::kEngineResult);
  EXPECT_EQ(outcome.rc, RC_BACKUP_CREATED);
  EXPECT_FALSE(outcome.aborted);
  EXPECT_EQ(phases_, (std::vector<RowPhase>{RowPhase::kOpened, RowPhase::kEngineStart}));
  EXPECT_EQ(ModificationTimeNs(video_), kOldTimeNs);
  EXPECT_NE(FirstDifference(original_, ReadFile(video_)), "equal");

  outcome = Run(Job(2, /*keep=*/false));
  EXPECT_EQ(outcome.rc, RC_DONE);
  EXPECT_EQ(app::ConvertStatusText(outcome), "変換済");
  EXPECT_NE(ModificationTimeNs(video_), kOldTimeNs);
  EXPECT_EQ(FirstDifference(original_, ReadFile(video_)), "equal");  // back at code 2
}

// A stop during the walk ends the row as stopped whatever the engine answers, and the saved time
// is set again all the same.
TEST_F(RowRun, AStopDuringTheWalk) {
  hooks_.StopAfterMatches(1);
  hooks_.on_event = [this](const HookEvent& event) {
    if (event.kind == HookEvent::Kind::kMatchProgress) {
      stop_ = true;
    }
  };
  const RowOutcome outcome = Run(Job(3));
  EXPECT_EQ(outcome.kind, RowOutcome::Kind::kEngineResult);
  EXPECT_GE(outcome.rc, 0);
  EXPECT_TRUE(outcome.aborted);
  EXPECT_EQ(app::ConvertStatusText(outcome), "ユーザーによる中断終了");
  EXPECT_EQ(ModificationTimeNs(video_), kOldTimeNs);
}

// A row stopped part way, then executed again to another code: the backup file takes the headers
// it does not hold, and the restore gives the original back. A file of the backup file's name that
// is not this video's record (that of clip.ts beside it, another program's INI file) keeps the row
// from changing anything, and its status names the file and why.
TEST_F(RowRun, ABackupFileFoundThere) {
  hooks_.StopAfterMatches(2);
  hooks_.on_event = [this](const HookEvent& event) {
    if (event.kind == HookEvent::Kind::kMatchProgress) {
      stop_ = hooks_.Of(HookEvent::Kind::kMatchProgress).size() >= 2;
    }
  };
  ASSERT_TRUE(Run(Job(3)).aborted);
  const std::string first = ReadText(backup_);
  hooks_ = RecordingHooks();
  stop_ = false;
  const RowOutcome again = Run(Job(1));
  EXPECT_EQ(again.rc, RC_BACKUP_APPENDED);
  EXPECT_EQ(app::ConvertStatusText(again), "変換済(iniファイル追記)");
  EXPECT_TRUE(ReadText(backup_).starts_with(first) && ReadText(backup_) != first);
  EXPECT_EQ(RestoreFile(video_).status, RestoreStatus::kRestored);
  EXPECT_EQ(FirstDifference(original_, ReadFile(video_)), "equal");

  TempDir other;
  const std::string ts = other.File("clip.ts");
  ASSERT_FALSE(SamplePath("ts_mpeg2.ts").empty());
  std::filesystem::copy_file(SamplePath("ts_mpeg2.ts"), ts);
  ASSERT_EQ(Run([&] {
              RowJob job = Job(3);
              job.path = ts;
              return job;
            }())
                .rc,
            RC_BACKUP_CREATED);
  struct Case {
    const char* what;
    std::string record;
    std::string status;
  };
  const Case cases[] = {
      {"clip.ts's record", ReadText(other.File("clip.ini")),
       "iniファイルがこのファイルの記録ではないため変換しません:" + backup_},
      {"another program's INI file", "[Options]\r\nvolume=3\r\n",
       "iniファイルが復元ファイルの形式ではないため変換しません:" + backup_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(backup_, c.record);
    const RowOutcome outcome = Run(Job(3));
    EXPECT_EQ(app::ConvertStatusText(outcome), c.status);
    EXPECT_EQ(FirstDifference(original_, ReadFile(video_)), "equal");
    EXPECT_EQ(ReadText(backup_), c.record);
  }
}

}  // namespace
}  // namespace quadrel::test
