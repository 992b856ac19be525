// The last-write time on Windows: GetFileTime and SetFileTime, the creation and last-access
// times left out (null) so that the system keeps them as they are.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "core/io/platform/LargeFile.h"

namespace quadrel {

int GetLastWriteTime(const LargeFile& file, FileTime& time) {
  FILETIME written{};
  if (!GetFileTime(file.handle, nullptr, nullptr, &written)) {
    return 1;
  }
  // 100 ns units since 1601, whole in `seconds`; `nanoseconds` is not used here.
  time.seconds = static_cast<int64_t>((static_cast<uint64_t>(written.dwHighDateTime) << 32) |
                                      written.dwLowDateTime);
  time.nanoseconds = 0;
  return 0;
}

int SetLastWriteTime(const LargeFile& file, const FileTime& time) {
  const auto ticks = static_cast<uint64_t>(time.seconds);
  FILETIME written{};
  written.dwLowDateTime = static_cast<DWORD>(ticks);
  written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return SetFileTime(file.handle, nullptr, nullptr, &written) ? 0 : 1;
}

}  // namespace quadrel
