// Power loss at any point of a disc's conversion. A disc of one title set (two title VOBs, its
// information file and copy, the manager's) is converted by the console program with the file
// layer's recording seam on; at every point of that log the disks a crash may leave are built
// (CrashStates.h), and in every one the promise holds for the disc as a whole: the restore as
// shipped gives every file of the disc back byte for byte, writing one byte at a time and only
// where the conversion wrote. Where nothing is on record, no file of the disc has changed, and a
// second conversion works and is undone too, whatever the crash left in the side folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/ConsoleRun.h"
#include "core/dvd/DiscRestore.h"
#include "tests/hardening/HardeningSupport.h"
#include "tests/support/CrashStates.h"
#include "tests/support/DiscBuilder.h"
#include "tests/support/DiscFiles.h"
#include "tests/support/DiskLog.h"

namespace quadrel::test {
namespace {

namespace fs = std::filesystem;

class DiscCrashStateTest : public testing::Test {
protected:
  // quadrelcmd on the disc, in this process, with `option` when given; its exit code.
  int Convert(const char* option = nullptr) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    std::vector<const char*> argv = {"quadrelcmd", "--output-charset=UTF-8"};
    if (option != nullptr) {
      argv.push_back(option);
    }
    argv.push_back(root_.c_str());
    int exit_code = -1;
    {
      cli::Console console(out, /*terminal=*/false);
      cli::RunOptions options;
      options.open_wait_ms = 0;
      exit_code = cli::RunProgram(static_cast<int>(argv.size()), argv.data(), console, options);
    }
    std::fclose(out);
    std::free(buffer);
    return exit_code;
  }

  // Puts the state's files under the disc's root, and nothing else.
  void LayDown(const CrashState& state) {
    fs::remove_all(root_);
    fs::create_directories(folder_);
    for (const auto& [path, content] : state.files) {
      fs::create_directories(fs::path(path).parent_path());
      WriteFile(path, content);
    }
  }

  // The backup files of the state's side folder (temporary names left out).
  static size_t RecordsOf(const CrashState& state, const std::string& side_folder) {
    size_t records = 0;
    for (const auto& entry : state.files) {
      const std::string& path = entry.first;
      if (path.starts_with(side_folder) && path.ends_with(".ini")) {
        ++records;
      }
    }
    return records;
  }

  // The files of the disc that differ from the original, and where.
  static std::string Described(const FolderChanges& changes) {
    std::string text;
    for (const auto& [name, bytes] : changes) {
      text += name + ":";
      for (const ByteChange& change : bytes) {
        text += std::to_string(change.position) + ",";
      }
    }
    return text;
  }

  // The state's side folder and what it holds, in one text.
  std::string Leftover(const CrashState& state) const {
    std::string leftover;
    for (const auto& [path, content] : state.files) {
      if (path.starts_with(side_folder_)) {
        leftover += path + "\n" + std::string(content.begin(), content.end()) + "\n";
      }
    }
    return leftover;
  }

  ScratchDir dir_;
  std::string root_ = dir_.File("movie");
  std::string folder_ = root_ + "/VIDEO_TS";
  std::string side_folder_ = folder_ + ".quadrel/";
};

TEST_F(DiscCrashStateTest, EveryStateRestoresTheWholeDisc) {
  FixtureTitleSet set;
  set.attributes = kAttributesNtsc4x3;
  set.title_vobs = {DvdTitleStream(720, 480, 2, 4, 8, 3), DvdTitleStream(720, 480, 2, 4, 6, 3)};
  WriteFixtureDisc(folder_, {set});
  const FolderBytes original = ReadFolder(folder_);
  std::map<std::string, Bytes> before;
  for (const auto& [name, bytes] : original) {
    before[folder_ + "/" + name] = bytes;
  }

  DiskLog log;
  {
    ScopedDiskLog scope(log);
    ASSERT_EQ(Convert(), cli::kExitSuccess);
  }
  const std::vector<DiskOp> ops = log.ops();
  // Every position the conversion wrote, per disc file; each file of the title set took a byte.
  std::map<std::string, std::set<uint64_t>> converted;
  for (const auto& [path, bytes] : before) {
    for (const DiskOp& write : log.WritesTo(path)) {
      ASSERT_EQ(write.bytes.size(), 1u) << "a disc file is changed one byte at a time";
      converted[path].insert(write.position);
    }
    EXPECT_FALSE(converted[path].empty()) << path << " was not converted";
  }

  uint64_t restored = 0;
  uint64_t unrecorded = 0;
  std::set<std::string> leftovers;
  std::set<std::string> cut_short;
  const CrashStateCount count =
      ForEachCrashState(before, ops, CrashStateOptions{}, [&](const CrashState& state) {
        SCOPED_TRACE(state.how);
        LayDown(state);
        const FolderChanges changed = CompareFolders(original, ReadFolder(folder_));
        DiskLog restore_log;
        dvd::DiscRestoreResult result;
        {
          ScopedDiskLog scope(restore_log);
          result = dvd::RestoreDisc(folder_, std::nullopt, {}, false);
        }
        if (RecordsOf(state, side_folder_) == 0) {
          ++unrecorded;
          EXPECT_TRUE(changed.empty())
              << "a file changed with nothing on record: " << changed.begin()->first;
          EXPECT_EQ(result.status, dvd::DiscRestoreStatus::kNoSideFiles);
        } else {
          ++restored;
          EXPECT_NE(result.status, dvd::DiscRestoreStatus::kFailed);
        }
        const FolderChanges left = CompareFolders(original, ReadFolder(folder_));
        EXPECT_TRUE(left.empty()) << left.size() << " files differ after the restore, first "
                                  << (left.empty() ? "" : left.begin()->first);
        for (const auto& [path, positions] : converted) {
          for (const DiskOp& write : restore_log.WritesTo(path)) {
            EXPECT_EQ(write.bytes.size(), 1u);
            EXPECT_EQ(positions.count(write.position), 1u)
                << "the restore wrote at " << write.position << " of " << path
                << ", which the conversion did not change";
          }
        }
        // Nothing on record: the next conversion records its changes beside what the crash left.
        if (RecordsOf(state, side_folder_) == 0 && leftovers.insert(Leftover(state)).second) {
          EXPECT_EQ(Convert(), cli::kExitSuccess);
          EXPECT_EQ(dvd::RestoreDisc(folder_, std::nullopt, {}, false).status,
                    dvd::DiscRestoreStatus::kRestored);
          const FolderChanges again = CompareFolders(original, ReadFolder(folder_));
          EXPECT_TRUE(again.empty()) << "the second conversion was not undone";
        }
        // Something on record (a run cut short): the next conversion, to either shape, goes on
        // with the records, once per records and files changed.
        if (RecordsOf(state, side_folder_) > 0 &&
            cut_short.insert(Leftover(state) + Described(changed)).second) {
          for (const char* code : {"-o2", "-o3"}) {
            LayDown(state);
            const int exit_code = Convert(code);
            EXPECT_TRUE(exit_code == cli::kExitSuccess || exit_code == cli::kExitSameAspect)
                << code << ": " << exit_code;
            EXPECT_EQ(dvd::RestoreDisc(folder_, std::nullopt, {}, false).status,
                      dvd::DiscRestoreStatus::kRestored);
            const FolderChanges again = CompareFolders(original, ReadFolder(folder_));
            EXPECT_TRUE(again.empty()) << code << ": the run after a cut-short one was not undone";
          }
        }
        return !HasFailure();
      });
  std::cout << "disc folder: " << count.checked << " crash states checked (" << count.built
            << " built) at " << count.points << " points of a log of " << ops.size()
            << " operations; " << restored << " restored, " << unrecorded
            << " with nothing on record (" << leftovers.size() << " leftovers converted again), "
            << cut_short.size() << " cut short converted again" << std::endl;
  RecordProperty("crash_states", static_cast<int>(count.checked));
}

}  // namespace
}  // namespace quadrel::test
