// LargeFile on POSIX: open(2), fstat(2), lseek(2), read(2), pread(2), write(2), pwrite(2),
// fsync(2), rename(2), glob(3); sync_file_range(2) on Linux.
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/io/platform/FileFaults.h"
#include "core/io/platform/LargeFile.h"

namespace quadrel {
namespace {

// Sets `error` from a platform code; returns Open's "not open".
int Failed(FileError* error, int system_code) {
  if (error != nullptr) {
    *error = FileError{ClassifySystemError(system_code), system_code};
  }
  return 1;
}

// strerror_r comes in two forms: the GNU one returns the text, the POSIX one fills the buffer.
[[maybe_unused]] std::string ErrorText(const char* text, const char* /*buffer*/) {
  return text != nullptr ? text : std::string();
}
[[maybe_unused]] std::string ErrorText(int result, const char* buffer) {
  return result == 0 ? buffer : std::string();
}

// Repeats `step(done)`, one read(2)- or write(2)-class call for the bytes from `done` on, until
// `count` bytes have moved, a call moves none (the end of the file), or a call fails other than
// by a signal. Returns the bytes moved: those before a failure count.
template <typename Step>
uint32_t MoveAll(uint32_t count, Step step) {
  uint32_t total = 0;
  while (total < count) {
    const ssize_t n = step(total);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    total += static_cast<uint32_t>(n);
  }
  return total;
}

}  // namespace

int Open(LargeFile& file, const char* path, AccessMode mode, FileError* error) {
  file.handle = kInvalidHandle;
  if (Faulted(FileOp::kOpen, path)) {
    return Failed(error, FaultCode(EIO));
  }
  // O_NONBLOCK keeps a FIFO from blocking the open; anything but a regular file is refused below.
  const int flags =
      (mode == AccessMode::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd;
  do {
    fd = ::open(path, flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return Failed(error, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return Failed(error, code);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (error != nullptr) {
      *error = FileError{FileErrorKind::kNotRegularFile, 0};
    }
    return 1;
  }
  const int status_flags = ::fcntl(fd, F_GETFL);
  if (status_flags != -1) {
    ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
  }
  file.handle = fd;
  file.size = static_cast<uint64_t>(st.st_size);
  NoteOpened(fd, path);
  RecordOpened(FileOp::kOpen, fd, path);
  return 0;
}

FileErrorKind ClassifySystemError(int system_code) {
  switch (system_code) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY:
      return FileErrorKind::kBusy;
    case EINTR:
      return FileErrorKind::kInterrupted;
    case EMFILE:
    case ENFILE:
      return FileErrorKind::kTooManyOpenFiles;
    case EISDIR:
    case ENXIO:  // a FIFO without a reader, a socket
      return FileErrorKind::kNotRegularFile;
    case EROFS:
      return FileErrorKind::kReadOnlyMedium;
    case EACCES:
    case EPERM:
      return FileErrorKind::kNoPermission;
    case ENOENT:
    case ENOTDIR:
      return FileErrorKind::kNotFound;
    case ELOOP:
      return FileErrorKind::kSymlinkLoop;
    default:
      return FileErrorKind::kFailed;
  }
}

std::string SystemErrorText(int system_code) {
  char buffer[256] = {};
  return ErrorText(::strerror_r(system_code, buffer, sizeof buffer), buffer);
}

int64_t Seek(LargeFile& file, int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::kBegin     ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  off_t result = -1;
  if (!Faulted(FileOp::kSeek, file.handle)) {
    result = ::lseek(file.handle, static_cast<off_t>(offset), whence);
  }
  if (result < 0) {
    // The pointer did not move: report where it stands.
    result = ::lseek(file.handle, 0, SEEK_CUR);
  }
  file.position = static_cast<int64_t>(result);
  return file.position;
}

uint32_t Read(LargeFile& file, void* buffer, uint32_t count) {
  if (Faulted(FileOp::kRead, file.handle)) {
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  const uint32_t total =
      MoveAll(count, [&](uint32_t done) { return ::read(file.handle, out + done, count - done); });
  file.position += total;
  return total;
}

int SizeNow(const LargeFile& file, uint64_t& size) {
  struct stat st {};
  if (::fstat(file.handle, &st) != 0) {
    return 1;
  }
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

uint32_t Write(LargeFile& file, const void* buffer, uint32_t count) {
  if (Faulted(FileOp::kWrite, file.handle)) {
    return 0;
  }
  const auto* in = static_cast<const unsigned char*>(buffer);
  // Where the bytes go, for the recording hook only.
  const off_t at = Recording() ? ::lseek(file.handle, 0, SEEK_CUR) : 0;
  const uint32_t written =
      MoveAll(count, [&](uint32_t done) { return ::write(file.handle, in + done, count - done); });
  RecordWrite(file.handle, static_cast<uint64_t>(at), in, written);
  return written;
}

uint32_t ReadAt(LargeFile& file, uint64_t position, void* buffer, uint32_t count) {
  if (Faulted(FileOp::kRead, file.handle)) {
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  return MoveAll(count, [&](uint32_t done) {
    return ::pread(file.handle, out + done, count - done, static_cast<off_t>(position + done));
  });
}

uint32_t WriteAt(LargeFile& file, uint64_t position, const void* buffer, uint32_t count) {
  if (Faulted(FileOp::kWrite, file.handle)) {
    return 0;
  }
  const auto* in = static_cast<const unsigned char*>(buffer);
  const uint32_t written = MoveAll(count, [&](uint32_t done) {
    return ::pwrite(file.handle, in + done, count - done, static_cast<off_t>(position + done));
  });
  RecordWrite(file.handle, position, in, written);
  return written;
}

void StartWriteBack(LargeFile& file) {
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(file.handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
#endif
}

int Close(LargeFile& file) {
  const bool faulted = Faulted(FileOp::kClose, file.handle);
  NoteClosed(file.handle);
  // The descriptor is released even when the close is refused, so a refused close never leaks it.
  const bool closed = ::close(file.handle) == 0 && !faulted;
  RecordOnFile(FileOp::kClose, file.handle);
  return closed ? 1 : 0;
}

int PathExists(const char* path) {
  // A name that exists as written counts even when it holds glob characters ("clip[1].mpg").
  struct stat st {};
  if (::lstat(path, &st) == 0) {
    return 0;
  }
  glob_t matches{};
  const int rc = ::glob(path, GLOB_NOSORT, nullptr, &matches);
  const bool found = rc == 0 && matches.gl_pathc > 0;
  ::globfree(&matches);
  return found ? 0 : 1;
}

int NameExists(const char* path) {
  struct stat st {};
  return ::lstat(path, &st) == 0 ? 0 : 1;
}

int IdentityOf(const char* path, uint64_t& volume, uint64_t& index) {
  struct stat st {};
  if (::stat(path, &st) != 0) {
    return 1;
  }
  volume = static_cast<uint64_t>(st.st_dev);
  index = static_cast<uint64_t>(st.st_ino);
  return 0;
}

int Create(LargeFile& file, const char* path) {
  file.handle = kInvalidHandle;
  if (Faulted(FileOp::kCreate, path)) {
    return 1;
  }
  int fd;
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return 1;
  }
  file.handle = fd;
  file.size = 0;
  file.position = 0;
  NoteOpened(fd, path);
  RecordOpened(FileOp::kCreate, fd, path);
  return 0;
}

int Sync(LargeFile& file) {
  if (Faulted(FileOp::kSync, file.handle)) {
    return 1;
  }
  if (::fsync(file.handle) != 0) {
    return 1;
  }
  RecordOnFile(FileOp::kSync, file.handle);
  return 0;
}

int RemoveFile(const char* path) {
  if (Faulted(FileOp::kRemove, path)) {
    return 1;
  }
  if (::unlink(path) != 0) {
    return 1;
  }
  RecordByName(FileOp::kRemove, path);
  return 0;
}

int RenameFile(const char* from, const char* to) {
  if (Faulted(FileOp::kRename, from)) {
    return 1;
  }
  if (std::rename(from, to) != 0) {
    return 1;
  }
  RecordByName(FileOp::kRename, from, to);
  return 0;
}

int SyncFolderOf(const char* path) {
  std::string folder = path;
  const size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  if (Faulted(FileOp::kSync, folder.c_str())) {
    return 1;
  }
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return 1;
  }
  // Some file systems cannot sync a folder (EINVAL): their renames need no separate sync.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  if (!synced) {
    return 1;
  }
  RecordFolderSync(folder.c_str());
  return 0;
}

int Truncate(LargeFile& file, uint64_t size) {
  if (Faulted(FileOp::kTruncate, file.handle)) {
    return 1;
  }
  const auto length = static_cast<off_t>(size);
  if (::ftruncate(file.handle, length) != 0 || ::lseek(file.handle, length, SEEK_SET) != length) {
    return 1;
  }
  file.position = static_cast<int64_t>(size);
  RecordOnFile(FileOp::kTruncate, file.handle, size);
  return 0;
}

}  // namespace quadrel
