/*
 * Keeps process-wide hooks that can make a file operation fail or hear of one that went through.
 * Faulted asks the path hook when one is set and the plain hook otherwise; given a handle, it
 * first looks up the path that NoteOpened stored and NoteClosed erases. The Record functions fill
 * a FileEvent and call the recording hook on the calling thread. The mutex guards the path table
 * but not the hook pointers, so hooks must be set before other threads use files.
 */
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "core/io/platform/FileFaults.h"

namespace quadrel {
namespace {

FileFaultHook g_fault_hook = nullptr;
int g_fault_code = 0;
FileFaultPathHook g_path_hook = nullptr;
FileRecordHook g_record_hook = nullptr;

// The paths of open handles, kept while a path hook is set.
std::mutex g_paths_mutex;
std::map<NativeHandle, std::string>& Paths() {
  static std::map<NativeHandle, std::string> paths;
  return paths;
}

// A handle as the recording hook sees it: a number, whatever the platform's type.
uint64_t HandleValue(NativeHandle handle) {
#ifdef _WIN32
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
#else
  return static_cast<uint64_t>(static_cast<unsigned int>(handle));
#endif
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) {
  g_fault_hook = hook;
}

void SetFileFaultCode(int system_code) {
  g_fault_code = system_code;
}

int FaultCode(int plain_failure) {
  return g_fault_code != 0 ? g_fault_code : plain_failure;
}

void SetFileFaultPathHook(FileFaultPathHook hook) {
  g_path_hook = hook;
  // NoteClosed erases nothing once the hook is gone, so entries kept here would go stale and give
  // a reused handle value an old path.
  if (hook == nullptr) {
    std::lock_guard lock(g_paths_mutex);
    Paths().clear();
  }
}

bool Faulted(FileOp op, const char* path) {
  if (g_path_hook != nullptr) {
    return g_path_hook(op, path != nullptr ? std::string(path) : std::string());
  }
  return g_fault_hook != nullptr && g_fault_hook(op);
}

bool Faulted(FileOp op, NativeHandle handle) {
  if (g_path_hook != nullptr) {
    std::string path;
    {
      // The lock ends before the hook is called, so a hook that opens or closes files itself does
      // not deadlock on this mutex. A handle not in the table gives an empty path.
      std::lock_guard lock(g_paths_mutex);
      const auto it = Paths().find(handle);
      if (it != Paths().end()) {
        path = it->second;
      }
    }
    return g_path_hook(op, path);
  }
  return g_fault_hook != nullptr && g_fault_hook(op);
}

void NoteOpened(NativeHandle handle, const char* path) {
  if (g_path_hook != nullptr) {
    std::lock_guard lock(g_paths_mutex);
    // Assignment, unlike insert, replaces a path left under the same handle value.
    Paths()[handle] = path;
  }
}

void NoteClosed(NativeHandle handle) {
  if (g_path_hook != nullptr) {
    std::lock_guard lock(g_paths_mutex);
    Paths().erase(handle);
  }
}

void SetFileRecordHook(FileRecordHook hook) {
  g_record_hook = hook;
}

bool Recording() {
  return g_record_hook != nullptr;
}

void RecordOpened(FileOp op, NativeHandle handle, const char* path) {
  if (g_record_hook != nullptr) {
    FileEvent event;
    event.op = op;
    event.handle = HandleValue(handle);
    // The event only views the caller's string, so a hook must copy whatever it keeps after
    // returning.
    event.path = path;
    g_record_hook(event);
  }
}

void RecordWrite(NativeHandle handle, uint64_t position, const void* bytes, uint32_t count) {
  // A write of zero bytes changed nothing on the disk and is not told.
  if (g_record_hook != nullptr && count > 0) {
    FileEvent event;
    event.op = FileOp::kWrite;
    event.handle = HandleValue(handle);
    event.position = position;
    event.bytes = static_cast<const unsigned char*>(bytes);
    event.count = count;
    g_record_hook(event);
  }
}

void RecordOnFile(FileOp op, NativeHandle handle, uint64_t position) {
  if (g_record_hook != nullptr) {
    FileEvent event;
    event.op = op;
    event.handle = HandleValue(handle);
    event.position = position;
    g_record_hook(event);
  }
}

void RecordByName(FileOp op, const char* path, const char* to) {
  if (g_record_hook != nullptr) {
    FileEvent event;
    event.op = op;
    event.path = path;
    if (to != nullptr) {
      event.to = to;
    }
    g_record_hook(event);
  }
}

void RecordFolderSync(const char* folder) {
  if (g_record_hook != nullptr) {
    FileEvent event;
    event.op = FileOp::kSync;
    event.path = folder;
    event.folder_sync = true;
    g_record_hook(event);
  }
}

}  // namespace quadrel
