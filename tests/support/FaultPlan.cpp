/*
 * Counts file operations by kind and file name, and makes chosen ones fail or run an action first.
 * ScopedFaultPlan puts PlanHook into the file layer, and PlanHook passes each question on to
 * FaultPlan::Decide. Decide counts the operation, then matches it against the rules that Fail,
 * FailFrom and Before added. Rules, counts and queries share one mutex.
 */
#include "tests/support/FaultPlan.h"

#include <utility>

namespace quadrel::test {
namespace {

FaultPlan* g_plan = nullptr;

std::string LastPart(const std::string& path) {
  // Both separators are looked for, so rules match by name under Windows paths as well.
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool PlanHook(FileOp op, const std::string& path) {
  return g_plan != nullptr && g_plan->Decide(op, path);
}

}  // namespace

const char* FileOpName(FileOp op) {
  switch (op) {
    case FileOp::kOpen:
      return "open";
    case FileOp::kCreate:
      return "create";
    case FileOp::kRead:
      return "read";
    case FileOp::kWrite:
      return "write";
    case FileOp::kSeek:
      return "seek";
    case FileOp::kSync:
      return "sync";
    case FileOp::kClose:
      return "close";
    case FileOp::kRemove:
      return "remove";
    case FileOp::kTruncate:
      return "truncate";
    case FileOp::kRename:
      return "rename";
    case FileOp::kMap:
      return "map";
  }
  return "?";
}

FaultPlan& FaultPlan::Fail(FileOp op, const std::string& file_name, uint64_t nth) {
  std::lock_guard lock(mutex_);
  rules_.push_back({op, file_name, nth, false, true, {}});
  return *this;
}

FaultPlan& FaultPlan::FailFrom(FileOp op, const std::string& file_name, uint64_t nth) {
  std::lock_guard lock(mutex_);
  rules_.push_back({op, file_name, nth, true, true, {}});
  return *this;
}

FaultPlan& FaultPlan::Before(FileOp op, const std::string& file_name, uint64_t nth,
                             std::function<void()> action) {
  std::lock_guard lock(mutex_);
  rules_.push_back({op, file_name, nth, false, false, std::move(action)});
  return *this;
}

uint64_t FaultPlan::Seen(FileOp op, const std::string& file_name) const {
  std::lock_guard lock(mutex_);
  uint64_t seen = 0;
  for (const Count& count : counts_) {
    if (count.op == op && (file_name.empty() || count.file_name == file_name)) {
      seen += count.seen;
    }
  }
  return seen;
}

std::vector<FaultPlan::Count> FaultPlan::Counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

bool FaultPlan::Decide(FileOp op, const std::string& path) {
  std::function<void()> action;
  bool fail = false;
  {
    std::lock_guard lock(mutex_);
    const std::string name = LastPart(path);
    uint64_t on_file = 0;
    uint64_t on_any = 0;
    bool counted = false;
    for (Count& count : counts_) {
      if (count.op != op) {
        continue;
      }
      if (count.file_name == name) {
        on_file = ++count.seen;
        counted = true;
      }
      // The sum over the files is taken after this operation is counted, so it includes it. After
      // two writes to a.ini, a first write to b.ini has on_file 1 and on_any 3.
      on_any += count.seen;
    }
    if (!counted) {
      counts_.push_back({op, name, 1});
      on_file = 1;
      ++on_any;
    }
    for (const Rule& rule : rules_) {
      if (rule.op != op || (!rule.file_name.empty() && rule.file_name != name)) {
        continue;
      }
      // A rule without a file name counts across all files, so with `nth` 3 it meets the third
      // write wherever that write goes.
      const uint64_t seen = rule.file_name.empty() ? on_any : on_file;
      if (rule.sticky ? seen >= rule.nth : seen == rule.nth) {
        // One failing match is enough, whatever the other rules say. Of several matching actions
        // only the last added runs.
        fail = fail || rule.fail;
        if (rule.action) {
          action = rule.action;
        }
      }
    }
  }
  // The action runs after the lock is released: if it touches files itself, the hook comes back
  // into Decide, which would otherwise wait on its own mutex.
  if (action) {
    action();
  }
  return fail;
}

ScopedFaultPlan::ScopedFaultPlan(FaultPlan& plan) {
  g_plan = &plan;
  // The plan is in place before the hook can be called, and the destructor removes the hook before
  // it clears the plan.
  SetFileFaultPathHook(PlanHook);
}

ScopedFaultPlan::~ScopedFaultPlan() {
  SetFileFaultPathHook(nullptr);
  g_plan = nullptr;
}

}  // namespace quadrel::test
