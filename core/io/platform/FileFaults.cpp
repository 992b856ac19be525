#include <map>
#include <mutex>

#include "core/io/platform/FileFaults.h"

namespace quadrel {
namespace {

FileFaultHook g_fault_hook = nullptr;
int g_fault_code = 0;
FileFaultPathHook g_path_hook = nullptr;

// The paths of open handles, kept while a path hook is set.
std::mutex g_paths_mutex;
std::map<NativeHandle, std::string>& Paths() {
  static std::map<NativeHandle, std::string> paths;
  return paths;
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
    Paths()[handle] = path;
  }
}

void NoteClosed(NativeHandle handle) {
  if (g_path_hook != nullptr) {
    std::lock_guard lock(g_paths_mutex);
    Paths().erase(handle);
  }
}

}  // namespace quadrel
