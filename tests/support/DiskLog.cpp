/*
 * Records the file layer's events during a test and turns them into text and file names. The hook
 * is a plain function, so LogHook finds its log through g_log, which ScopedDiskLog sets and
 * clears. Operations on open files are told apart by their handle, so ForEachWithPath replays
 * opens, renames and closes from the start of the list to name them. PathsOf and DiskLog::WritesTo
 * both rest on that replay.
 */
#include "tests/support/DiskLog.h"

#include <map>
#include <utility>

#include "core/io/platform/LargeFile.h"

namespace quadrel::test {
namespace {

DiskLog* g_log = nullptr;

DiskOp::Kind KindOf(const FileEvent& event) {
  switch (event.op) {
    case FileOp::kOpen:
      return DiskOp::Kind::kOpen;
    case FileOp::kCreate:
      return DiskOp::Kind::kCreate;
    case FileOp::kSync:
      return event.folder_sync ? DiskOp::Kind::kSyncFolder : DiskOp::Kind::kSync;
    case FileOp::kTruncate:
      return DiskOp::Kind::kTruncate;
    case FileOp::kClose:
      return DiskOp::Kind::kClose;
    case FileOp::kRemove:
      return DiskOp::Kind::kRemove;
    case FileOp::kRename:
      return DiskOp::Kind::kRename;
    case FileOp::kWrite:
    case FileOp::kRead:
    case FileOp::kSeek:
    case FileOp::kMap:
      // These kinds have no DiskOp counterpart of their own, so reads, seeks and maps would share
      // the answer for a write.
      break;
  }
  return DiskOp::Kind::kWrite;
}

void LogHook(const FileEvent& event) {
  if (g_log == nullptr) {
    return;
  }
  DiskOp op;
  op.kind = KindOf(event);
  op.handle = event.handle;
  op.path = std::string(event.path);
  op.to = std::string(event.to);
  op.position = event.position;
  // The bytes are copied into the operation, so the log does not depend on the event's buffer
  // after the hook returns.
  if (event.bytes != nullptr) {
    op.bytes.assign(event.bytes, event.bytes + event.count);
  }
  g_log->Add(std::move(op));
}

const char* KindName(DiskOp::Kind kind) {
  switch (kind) {
    case DiskOp::Kind::kOpen:
      return "open";
    case DiskOp::Kind::kCreate:
      return "create";
    case DiskOp::Kind::kWrite:
      return "write";
    case DiskOp::Kind::kSync:
      return "sync";
    case DiskOp::Kind::kTruncate:
      return "truncate";
    case DiskOp::Kind::kClose:
      return "close";
    case DiskOp::Kind::kRemove:
      return "remove";
    case DiskOp::Kind::kRename:
      return "rename";
    case DiskOp::Kind::kSyncFolder:
      return "sync folder";
  }
  return "?";
}

}  // namespace

std::string Describe(const DiskOp& op, const std::string& handle_path) {
  // An operation on an open file may carry no path, and then the caller's `handle_path` names it.
  const std::string file = op.path.empty() ? handle_path : op.path;
  switch (op.kind) {
    case DiskOp::Kind::kWrite:
      return "write " + std::to_string(op.bytes.size()) +
             (op.bytes.size() == 1 ? " byte at " : " bytes at ") + std::to_string(op.position) +
             " to " + file;
    case DiskOp::Kind::kTruncate:
      return "truncate " + file + " to " + std::to_string(op.position);
    case DiskOp::Kind::kRename:
      return "rename " + op.path + " to " + op.to;
    default:
      return std::string(KindName(op.kind)) + " " + file;
  }
}

namespace {

// Calls `each` with every operation and the path of its file (see PathsOf).
template <typename Each>
void ForEachWithPath(const std::vector<DiskOp>& ops, Each each) {
  // Holds the current path of each open handle. A handle value may be used again after its close,
  // so the entry is replaced at an open and erased at a close.
  std::map<uint64_t, std::string> open;
  const std::string none;
  for (const DiskOp& op : ops) {
    if (op.kind == DiskOp::Kind::kOpen || op.kind == DiskOp::Kind::kCreate) {
      open[op.handle] = op.path;
    }
    const bool on_handle = op.kind != DiskOp::Kind::kRemove && op.kind != DiskOp::Kind::kRename &&
                           op.kind != DiskOp::Kind::kSyncFolder;
    const auto handle_path = open.find(op.handle);
    // The callback runs before the erase below, so a close still gets its file's path. An
    // operation whose handle was never seen to open gets an empty path.
    each(op, !on_handle ? op.path : handle_path != open.end() ? handle_path->second : none);
    if (op.kind == DiskOp::Kind::kClose) {
      open.erase(op.handle);
    }
    if (op.kind == DiskOp::Kind::kRename) {
      for (auto& [handle, path] : open) {
        if (path == op.path) {
          path = op.to;  // the file keeps its handle under its new name
        }
      }
    }
  }
}

}  // namespace

std::vector<std::string> PathsOf(const std::vector<DiskOp>& ops) {
  std::vector<std::string> paths;
  paths.reserve(ops.size());
  ForEachWithPath(ops, [&](const DiskOp&, const std::string& path) { paths.push_back(path); });
  return paths;
}

void DiskLog::Add(DiskOp op) {
  std::lock_guard lock(mutex_);
  ops_.push_back(std::move(op));
}

std::vector<DiskOp> DiskLog::ops() const {
  std::lock_guard lock(mutex_);
  return ops_;
}

// The replay runs over the whole log and filters afterwards, since the writes alone do not tell
// which file a handle stood for. It reads ops_ directly: calling ops() here would lock the same
// non-recursive mutex twice.
std::vector<DiskOp> DiskLog::WritesTo(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<DiskOp> writes;
  ForEachWithPath(ops_, [&](const DiskOp& op, const std::string& op_path) {
    if (op.kind == DiskOp::Kind::kWrite && op_path == path) {
      writes.push_back(op);
    }
  });
  return writes;
}

ScopedDiskLog::ScopedDiskLog(DiskLog& log) {
  // The log is set before the hook goes in, and the destructor undoes the two in reverse order, so
  // an installed hook finds a log to write to.
  g_log = &log;
  SetFileRecordHook(LogHook);
}

ScopedDiskLog::~ScopedDiskLog() {
  SetFileRecordHook(nullptr);
  g_log = nullptr;
}

}  // namespace quadrel::test
