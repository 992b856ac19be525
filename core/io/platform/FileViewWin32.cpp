// FileView on Windows: CreateFileMappingW and MapViewOfFile (the mapping object is closed at once;
// the view keeps it), PrefetchVirtualMemory where the system has it, and a vectored exception
// handler for in-page errors: a watched view whose page cannot be read (a failing disk or network)
// is replaced by zeroed memory at the same address instead of ending the process. (While a view is
// mapped, Windows refuses to cut the file below it, so a shorter file shows as a failed mapping.)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <mutex>

#include "core/io/platform/FileFaults.h"
#include "core/io/platform/FileView.h"
#include "core/io/platform/ViewWatch.h"

namespace quadrel {
namespace {

// Views replaced by zeroed memory: released with VirtualFree instead of UnmapViewOfFile.
std::atomic<bool> g_replaced[kViewWatchSlots];

LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR || record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const int slot = FindWatchedView(static_cast<uintptr_t>(record->ExceptionInformation[1]));
  if (slot < 0 || g_replaced[slot].load()) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  void* begin = reinterpret_cast<void*>(WatchedBegin(slot));
  const SIZE_T length = WatchedEnd(slot) - WatchedBegin(slot);
  // The whole view goes: a view cannot be unmapped in part. What was read of it before stays read.
  if (!UnmapViewOfFile(begin)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  void* zeros = VirtualAlloc(begin, length, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY);
  if (zeros != begin) {
    if (zeros != nullptr) {
      VirtualFree(zeros, 0, MEM_RELEASE);
    }
    return EXCEPTION_CONTINUE_SEARCH;  // the address was taken meanwhile: fail as before
  }
  g_replaced[slot].store(true);
  MarkViewLost(slot);
  return EXCEPTION_CONTINUE_EXECUTION;
}

void InstallExceptionHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] { AddVectoredExceptionHandler(1, OnException); });
}

// Asks the system to read the view's pages ahead, where it can (Windows 8 and later).
void Prefetch(const void* data, size_t length) {
  using PrefetchFunction = BOOL(WINAPI*)(HANDLE, ULONG_PTR, PWIN32_MEMORY_RANGE_ENTRY, ULONG);
  static const auto prefetch = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC found = kernel != nullptr ? GetProcAddress(kernel, "PrefetchVirtualMemory") : nullptr;
    return reinterpret_cast<PrefetchFunction>(reinterpret_cast<void*>(found));
  }();
  if (prefetch != nullptr) {
    WIN32_MEMORY_RANGE_ENTRY range{const_cast<void*>(data), length};
    prefetch(GetCurrentProcess(), 1, &range, 0);
  }
}

}  // namespace

size_t ViewGranularity() {
  static const size_t granularity = [] {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwAllocationGranularity > 0 ? static_cast<size_t>(info.dwAllocationGranularity)
                                            : size_t{65536};
  }();
  return granularity;
}

int MapView(LargeFile& file, uint64_t offset, size_t length, FileView& view) {
  UnmapView(view);
  if (length == 0 || offset % ViewGranularity() != 0 || Faulted(FileOp::kMap, file.handle)) {
    return 1;
  }
  InstallExceptionHandler();
  HANDLE section = CreateFileMappingW(file.handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (section == nullptr) {
    return 1;
  }
  void* data = MapViewOfFile(section, FILE_MAP_READ, static_cast<DWORD>(offset >> 32),
                             static_cast<DWORD>(offset), length);
  CloseHandle(section);  // the view keeps the mapping
  if (data == nullptr) {
    return 1;
  }
  const int watch = WatchView(static_cast<const uint8_t*>(data), length);
  if (watch < 0) {
    UnmapViewOfFile(data);
    return 1;
  }
  g_replaced[watch].store(false);
  Prefetch(data, length);
  view.data = static_cast<const uint8_t*>(data);
  view.offset = offset;
  view.length = length;
  view.watch = watch;
  view.lost = &ViewLostFlag(watch);
  return 0;
}

void UnmapView(FileView& view) {
  if (view.data == nullptr) {
    return;
  }
  void* data = const_cast<uint8_t*>(view.data);
  const bool replaced = view.watch >= 0 && g_replaced[view.watch].exchange(false);
  UnwatchView(view.watch);
  if (replaced) {
    VirtualFree(data, 0, MEM_RELEASE);
  } else {
    UnmapViewOfFile(data);
  }
  view = FileView{};
}

}  // namespace quadrel
