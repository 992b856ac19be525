/*
 * Reads and sets an open file's last-write time through its descriptor, as whole seconds plus the
 * nanoseconds within the second.
 */
#include <sys/stat.h>

#include "core/io/platform/LargeFile.h"

namespace quadrel {

int GetLastWriteTime(const LargeFile& file, FileTime& time) {
  struct stat st {};
  if (::fstat(file.handle, &st) != 0) {
    return 1;
  }
  time.seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  time.nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return 0;
}

int SetLastWriteTime(const LargeFile& file, const FileTime& time) {
  // futimens takes the access time in the first element and the write time in the second.
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays as the system left it
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = static_cast<long>(time.nanoseconds);
  return ::futimens(file.handle, times) == 0 ? 0 : 1;
}

}  // namespace quadrel
