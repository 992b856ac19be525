/*
 * Holds the process's reads and writes of one file to a byte range. WatchFile notes the file's
 * device, inode and size in g_watch. The wrapped calls hand their descriptor and count to Check,
 * which aborts on a range past that size, and only then go on to the real call. StopWatching
 * clears the flag, after which Check returns at once.
 */
#include "scripts/fuzz/IoWatch.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" ssize_t __real_read(int fd, void* buffer, size_t count);
extern "C" ssize_t __real_write(int fd, const void* buffer, size_t count);
extern "C" ssize_t __real_pread(int fd, void* buffer, size_t count, off_t offset);
extern "C" ssize_t __real_pwrite(int fd, const void* buffer, size_t count, off_t offset);

namespace quadrel::fuzz {
namespace {

struct Watch {
  bool on = false;
  dev_t device = 0;
  ino_t inode = 0;
  uint64_t size = 0;
} g_watch;

// `at`: the position of a positioned call; -1 for one at the file pointer.
void Check(int fd, size_t count, const char* what, off_t at = -1) {
  if (!g_watch.on) {
    return;
  }
  struct stat st {};
  // Device and inode identify the file, so a descriptor opened through another path to it matches
  // too.
  if (::fstat(fd, &st) != 0 || st.st_dev != g_watch.device || st.st_ino != g_watch.inode) {
    return;
  }
  const off_t position = at >= 0 ? at : ::lseek(fd, 0, SEEK_CUR);
  // The range may end exactly at the size: in a file of 10 bytes, 4 bytes at position 6 pass and 5
  // abort, even for a read that would merely come back short.
  if (position < 0 || static_cast<uint64_t>(position) + count > g_watch.size) {
    std::fprintf(stderr, "PROPERTY VIOLATED: %s of %zu bytes at %lld, outside the file of %llu\n",
                 what, count, static_cast<long long>(position),
                 static_cast<unsigned long long>(g_watch.size));
    std::abort();
  }
}

}  // namespace

void WatchFile(const std::string& path, uint64_t size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    std::abort();
  }
  g_watch = {true, st.st_dev, st.st_ino, size};
}

void StopWatching() {
  g_watch.on = false;
}

}  // namespace quadrel::fuzz

extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  // The check must come first, as the real call moves the file pointer that Check asks lseek for.
  quadrel::fuzz::Check(fd, count, "read");
  return __real_read(fd, buffer, count);
}

extern "C" ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
  quadrel::fuzz::Check(fd, count, "write");
  return __real_write(fd, buffer, count);
}

extern "C" ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset) {
  quadrel::fuzz::Check(fd, count, "pread", offset);
  return __real_pread(fd, buffer, count, offset);
}

extern "C" ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  quadrel::fuzz::Check(fd, count, "pwrite", offset);
  return __real_pwrite(fd, buffer, count, offset);
}
