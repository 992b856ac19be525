// A file's last-write time, read and set through an open LargeFile.
#pragma once

#include <cstdint>

#include "core/LargeFile.h"

namespace quadrel {

// Full precision of the platform: seconds and nanoseconds since the epoch on POSIX, a FILETIME
// (100 ns units) in `seconds` on Windows with `nanoseconds` unused.
struct FileTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
};

// 0 on success, 1 on failure. Only the last-write time; creation and access times are untouched.
int GetLastWriteTime(const LargeFile& file, FileTime& time);
int SetLastWriteTime(const LargeFile& file, const FileTime& time);

}  // namespace quadrel
