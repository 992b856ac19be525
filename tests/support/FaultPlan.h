// Fault injection keyed by file and operation: "fail the second write to clip.ini", "fail the sync
// of the video", "end the process before the first sync of clip.ini". A plan counts the
// operations on each file by kind and acts on the ones it names, so tests state outcomes and not
// the order of every call the process makes.
//
// The plan is process-wide (the core's seam is one hook): one plan at a time, installed by a
// ScopedFaultPlan before the files it names are opened (the seam notes a file's name at its open).
// Safe to be asked from several threads. No test framework in here: the unit tests, the hardening
// tests and the fuzz targets all use it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/io/platform/LargeFile.h"

namespace quadrel::test {

// "open", "write", ...
const char* FileOpName(FileOp op);

class FaultPlan {
public:
  // Which operations a rule covers: `op` on a file whose name (the last part of its path) is
  // `file_name`, or on any file when `file_name` is empty; the `nth` of them (from 1) and, when
  // `sticky`, every later one too (a disk that stays broken).
  struct Rule {
    FileOp op = FileOp::kWrite;
    std::string file_name;
    uint64_t nth = 1;
    bool sticky = false;
    bool fail = true;              // false: only `action` runs
    std::function<void()> action;  // runs before the operation (a kill test ends the process)
  };

  // The `nth` `op` on `file_name` fails.
  FaultPlan& Fail(FileOp op, const std::string& file_name, uint64_t nth = 1);
  // The `nth` `op` on `file_name` and every later one fail.
  FaultPlan& FailFrom(FileOp op, const std::string& file_name, uint64_t nth = 1);
  // `action` runs before the `nth` `op` on `file_name`, which then goes ahead.
  FaultPlan& Before(FileOp op, const std::string& file_name, uint64_t nth,
                    std::function<void()> action);

  // Operations of kind `op` on `file_name` (empty: on any file) seen so far.
  uint64_t Seen(FileOp op, const std::string& file_name = {}) const;

  // Every kind of operation on every file seen so far, with its count, in the order first seen.
  struct Count {
    FileOp op;
    std::string file_name;
    uint64_t seen = 0;
  };
  std::vector<Count> Counts() const;

  // Counts the operation and answers whether it fails. `path` is the file's path as the core
  // knows it (empty when unknown).
  bool Decide(FileOp op, const std::string& path);

private:
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<Count> counts_;
};

// Installs a plan as the core's fault hook for the life of the object.
class ScopedFaultPlan {
public:
  explicit ScopedFaultPlan(FaultPlan& plan);
  ~ScopedFaultPlan();
  ScopedFaultPlan(const ScopedFaultPlan&) = delete;
  ScopedFaultPlan& operator=(const ScopedFaultPlan&) = delete;
};

}  // namespace quadrel::test
