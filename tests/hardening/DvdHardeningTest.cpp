// A disc of two title sets, authored by dvdauthor, converted by the console program while each
// of its file operations fails in turn (keyed by file and operation: the title VOBs, the
// information files and their copies, the backup files and their folders), and killed outright
// before each write, sync, rename and creation. Whatever happens, every byte that changed is on
// record with its former value, the disc folder gains no file, and the restore gives the disc
// back byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/ConsoleRun.h"
#include "core/dvd/DiscRestore.h"
#include "tests/hardening/HardeningSupport.h"
#include "tests/support/DiscFiles.h"

namespace quadrel::test {
namespace {

namespace fs = std::filesystem;

class DvdHardeningTest : public testing::Test {
protected:
  void SetUp() override {
    if (!CopyDisc("two_sets", root_, 0)) {
      GTEST_SKIP() << "the authored disc two_sets is not there; run scripts/make-discs";
    }
    original_ = ReadFolder(folder_);
  }

  // quadrelcmd on the disc, in this process, under `plan`; its exit code. Its output (UTF-8) is
  // kept in output_.
  int Convert(FaultPlan* plan) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    const char* argv[] = {"quadrelcmd", "--output-charset=UTF-8", root_.c_str()};
    int exit_code = -1;
    {
      std::optional<ScopedFaultPlan> scope;
      if (plan != nullptr) {
        scope.emplace(*plan);
      }
      cli::Console console(out, /*terminal=*/false);
      cli::RunOptions options;
      options.open_wait_ms = 0;
      exit_code = cli::RunProgram(3, argv, console, options);
    }
    std::fclose(out);
    output_.assign(buffer, size);
    std::free(buffer);
    return exit_code;
  }

  // The disc as it was, ready for the next run: its files, no side files.
  void Reset() {
    for (const auto& [name, bytes] : original_) {
      WriteFile(folder_ + "/" + name, bytes);
    }
    fs::remove_all(folder_ + ".quadrel");
  }

  // After a run that may have ended anywhere: nothing but the disc's files in its folder, no
  // temporary backup file holding a position, and the restore gives every byte back.
  void ExpectRestorable() {
    const FolderBytes after = ReadFolder(folder_);
    EXPECT_EQ(after.size(), original_.size()) << "the disc folder gained or lost a file";
    const bool changed = !CompareFolders(original_, after).empty();
    const dvd::DiscRestoreResult restore = dvd::RestoreDisc(folder_, std::nullopt, {}, false);
    if (changed) {
      EXPECT_EQ(restore.status, dvd::DiscRestoreStatus::kRestored);
    } else {
      EXPECT_NE(restore.status, dvd::DiscRestoreStatus::kFailed);
    }
    const FolderChanges left = CompareFolders(original_, ReadFolder(folder_));
    EXPECT_TRUE(left.empty()) << left.size() << " files differ, first "
                              << (left.empty() ? "" : left.begin()->first);
  }

  ScratchDir dir_;
  std::string output_;
  std::string root_ = dir_.File("two_sets");
  std::string folder_ = root_ + "/VIDEO_TS";
  FolderBytes original_;
};

TEST_F(DvdHardeningTest, EveryFileOperationFailsInTurn) {
  FaultPlan counting;
  ASSERT_EQ(Convert(&counting), cli::kExitSuccess);
  Reset();
  int runs = 0;
  int failures = 0;
  for (const FaultPlan::Count& kind : counting.Counts()) {
    for (uint64_t nth = 1; nth <= kind.seen; ++nth) {
      SCOPED_TRACE(testing::Message()
                   << FileOpName(kind.op) << " " << nth << " of " << kind.file_name);
      const size_t descriptors = OpenDescriptors();
      FaultPlan faulty;
      faulty.Fail(kind.op, kind.file_name, nth);
      const int exit_code = Convert(&faulty);
      ++runs;
      failures += exit_code != cli::kExitSuccess ? 1 : 0;
      EXPECT_EQ(OpenDescriptors(), descriptors) << "a descriptor was left open";
      // A fault before the first change refuses the disc (an analysis failure); any later one
      // stops the run.
      EXPECT_TRUE(exit_code == cli::kExitSuccess || exit_code == cli::kExitFailed ||
                  exit_code == cli::kExitNotMpeg || exit_code == cli::kExitUsage)
          << "exit " << exit_code;
      ExpectRestorable();
      Reset();
      if (HasFailure()) {
        return;
      }
    }
  }
  std::printf("disc: %d runs with a fault, %d of them failed\n", runs, failures);
  EXPECT_GT(failures, runs / 2);
}

// The information files' writes made to fail: the run stops at that file and the files after
// it are untouched (the title sets are done in turn, each its VOBs, then VTS_nn_0.IFO and .BUP,
// then its entries in VIDEO_TS.IFO and .BUP).
TEST_F(DvdHardeningTest, AFailedAttributeWriteStopsTheRunThere) {
  struct Case {
    FileOp op;
    const char* file;
    uint64_t nth;
    std::map<std::string, size_t> changed;  // bytes changed in these files of the disc
  };
  const Case cases[] = {
      {FileOp::kWrite,
       "VTS_01_0.BUP",
       1,
       {{"VTS_01_0.IFO", 1}, {"VTS_01_0.BUP", 0}, {"VIDEO_TS.IFO", 0}, {"VTS_02_1.VOB", 0}}},
      {FileOp::kWrite,
       "VIDEO_TS.IFO",
       2,
       {{"VTS_02_0.BUP", 1}, {"VIDEO_TS.IFO", 1}, {"VIDEO_TS.BUP", 1}}},
      {FileOp::kCreate,
       "VIDEO_TS.BUP.ini.tmp",
       1,
       {{"VIDEO_TS.IFO", 1}, {"VIDEO_TS.BUP", 0}, {"VTS_02_1.VOB", 0}}},
      {FileOp::kRename,
       "VTS_02_0.IFO.ini.tmp",
       1,
       {{"VTS_02_1.VOB", 4}, {"VTS_02_0.IFO", 0}, {"VTS_02_0.BUP", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << FileOpName(c.op) << " " << c.nth << " of " << c.file);
    FaultPlan plan;
    plan.Fail(c.op, c.file, c.nth);
    EXPECT_EQ(Convert(&plan), cli::kExitFailed);
    const std::string stopped = std::string(c.file).substr(0, 12) +
                                "で中断しました。変換した部分は --restore " + folder_ +
                                " で元に戻せます\n";
    EXPECT_TRUE(output_.ends_with(stopped)) << output_;
    const FolderChanges changes = CompareFolders(original_, ReadFolder(folder_));
    for (const auto& [name, count] : c.changed) {
      const auto found = changes.find(name);
      EXPECT_EQ(found == changes.end() ? 0 : found->second.size(), count) << name;
    }
    ExpectRestorable();
    Reset();
  }
}

TEST_F(DvdHardeningTest, KilledAnywhereTheDiscComesBack) {
  FaultPlan counting;
  ASSERT_EQ(Convert(&counting), cli::kExitSuccess);
  Reset();
  int kills = 0;
  for (const FaultPlan::Count& kind : counting.Counts()) {
    if (kind.op != FileOp::kWrite && kind.op != FileOp::kSync && kind.op != FileOp::kRename &&
        kind.op != FileOp::kCreate) {
      continue;
    }
    for (uint64_t nth = 1; nth <= kind.seen; ++nth) {
      SCOPED_TRACE(testing::Message() << "killed before " << FileOpName(kind.op) << " " << nth
                                      << " of " << kind.file_name);
      const pid_t child = ::fork();
      if (child == 0) {
        FaultPlan plan;
        plan.Before(kind.op, kind.file_name, nth, [] { ::raise(SIGKILL); });
        ::_exit(Convert(&plan));
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
      ++kills;
      ExpectRestorable();
      Reset();
      if (HasFailure()) {
        return;
      }
    }
  }
  std::printf("disc: killed %d times\n", kills);
  EXPECT_GE(kills, 40);
}

}  // namespace
}  // namespace quadrel::test
