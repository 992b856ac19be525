// The operations of a run that changed what is on the disk, in the order they were made, as the
// file layer's recording seam tells them (SetFileRecordHook): creates, positioned writes with
// their bytes, syncs, truncates, renames, removals and folder syncs, and the opens and closes
// that tell the files apart. What a crash-state test replays (CrashStates.h).
//
// One log at a time, installed by a ScopedDiskLog before the files it should hear of are opened.
// Safe to be told from several threads (the engine writes its batches on a helper thread). No
// test framework in here.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace quadrel::test {

struct DiskOp {
  enum class Kind {
    kOpen,
    kCreate,
    kWrite,
    kSync,
    kTruncate,
    kClose,
    kRemove,
    kRename,
    kSyncFolder
  };
  Kind kind = Kind::kWrite;
  // The handle of an open file (kOpen, kCreate, kWrite, kSync, kTruncate, kClose); a handle value
  // names one file from its open or create to its close.
  uint64_t handle = 0;
  std::string path;       // kOpen, kCreate, kRemove, kRename (the old name), kSyncFolder
  std::string to;         // kRename: the new name
  uint64_t position = 0;  // kWrite: where; kTruncate: the new size
  Bytes bytes;            // kWrite
};

// "write 6 bytes at 4 to /tmp/x/clip.ini.tmp", with `handle_path` (see PathsOf) naming the file
// of an operation on an open file.
std::string Describe(const DiskOp& op, const std::string& handle_path = {});

// Each operation's file: for one on an open file the path its handle was opened or created by (or
// the name a rename gave that file since), else the operation's own path.
std::vector<std::string> PathsOf(const std::vector<DiskOp>& ops);

class DiskLog {
public:
  void Add(DiskOp op);
  std::vector<DiskOp> ops() const;
  // The writes made to the file of `path` (see PathsOf), in order.
  std::vector<DiskOp> WritesTo(const std::string& path) const;

private:
  mutable std::mutex mutex_;
  std::vector<DiskOp> ops_;
};

// Installs a log as the file layer's recording hook for the life of the object.
class ScopedDiskLog {
public:
  explicit ScopedDiskLog(DiskLog& log);
  ~ScopedDiskLog();
  ScopedDiskLog(const ScopedDiskLog&) = delete;
  ScopedDiskLog& operator=(const ScopedDiskLog&) = delete;
};

}  // namespace quadrel::test
