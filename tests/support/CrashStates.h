// The disks a power loss may leave at each point of a recorded run (DiskLog), as crash-state
// explorers build them: at the crash, everything synced before it is on the disk; of what was not
// synced yet, any part may be there too, and the last write may be there only in part.
//
// The model of the disk: a file's writes and truncates reach the disk with its sync, and before
// that any of them may be there or not, in any combination (a write beyond the end leaves zeros
// between); a folder's names (creates, renames, removals) reach the disk with the folder's sync,
// and before that in the order they were made (file systems journal names in order), so a crash
// keeps some first ones of them. Opening an existing file by name and its content before the run
// are given; a create of an existing name empties that file.
//
// At each point of the log (after 0, 1, ... all of its operations) the states built are: none of
// the unsynced operations, all of them, each one alone, a number of random subsets (seeded, so a
// run is reproducible), each of these also with every unsynced name (a write to a file whose
// name is not synced shows only with the name), and the last unsynced write of more than one
// byte cut short at several lengths (with all the others, with none, with the names alone). The
// same disk reached twice (the same synced state and the same operations on top) is checked
// once. No test framework in here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/DiskLog.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {

struct CrashState {
  size_t point = 0;                    // operations of the log made before the crash
  std::string how;                     // the crash in words: the point and what reached the disk
  std::map<std::string, Bytes> files;  // each name on the disk and what it holds
};

struct CrashStateOptions {
  uint64_t seed = 1;
  int random_subsets = 8;       // per point
  size_t every_cut_up_to = 64;  // a write up to this long is cut at every length
  int random_cuts = 24;         // a longer one at its first and last byte and at this many more
};

struct CrashStateCount {
  uint64_t built = 0;    // states built, the same disk counted each time it came
  uint64_t checked = 0;  // distinct states handed to the check
  size_t points = 0;     // points of the log
};

// Calls `check` with every distinct crash state of `log`, run on a disk that held `before` (path
// to content). Stops early when `check` returns false.
CrashStateCount ForEachCrashState(const std::map<std::string, Bytes>& before,
                                  const std::vector<DiskOp>& log, const CrashStateOptions& options,
                                  const std::function<bool(const CrashState&)>& check);

}  // namespace quadrel::test
