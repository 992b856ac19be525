// A file's last-write time (File::LastWriteTime, File::SetLastWriteTime).
#pragma once

#include <cstdint>

namespace quadrel {

// Full precision of the platform: seconds and nanoseconds since the epoch on POSIX, a FILETIME
// (100 ns units) in `seconds` on Windows with `nanoseconds` unused.
struct FileTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
};

}  // namespace quadrel
