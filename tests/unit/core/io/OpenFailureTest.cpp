// Why an open failed: the class the platform layer gives each failure, which classes may clear,
// and the failures real files give.
#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/io/FileError.h"
#include "core/io/platform/LargeFile.h"
#include "tests/support/TestFiles.h"

namespace quadrel {
namespace {

using test::TempDir;

// The failure of opening `path` for reading and writing; kFailed with code -1 when it opened.
FileError OpenFailure(const std::string& path) {
  LargeFile file;
  FileError error{FileErrorKind::kFailed, -1};
  // Open answers 0 for success. Asking for write access as well makes a file that can only be read
  // count as a failure.
  if (Open(file, path.c_str(), AccessMode::kReadWrite, &error) == 0) {
    // Closed at once, so that a path that opens leaves no handle behind to disturb the test's
    // later steps or its clean-up.
    Close(file);
    return FileError{FileErrorKind::kFailed, -1};
  }
  return error;
}

TEST(OpenFailure, OnlyHeldFilesSignalsAndDescriptorsCanClear) {
  struct Case {
    FileErrorKind kind;
    bool can_clear;
  };
  // The kinds that can clear name a passing state: another holder, a signal, or descriptors that
  // are used up. The others stay as they are until somebody changes the file, its rights or the
  // path.
  const Case cases[] = {
      {FileErrorKind::kBusy, true},
      {FileErrorKind::kInterrupted, true},
      {FileErrorKind::kTooManyOpenFiles, true},
      {FileErrorKind::kFailed, false},
      {FileErrorKind::kNotRegularFile, false},
      {FileErrorKind::kReadOnlyMedium, false},
      {FileErrorKind::kNoPermission, false},
      {FileErrorKind::kNotFound, false},
      {FileErrorKind::kSymlinkLoop, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(CanClear(c.kind), c.can_clear);
  }
}

// Codes go straight into the classifier, without a file, so that errors which are hard to bring
// about are covered too. The two tables differ because the platforms' codes do.
TEST(OpenFailure, PlatformCodesAndTheirClasses) {
  struct Case {
    int code;
    FileErrorKind kind;
  };
#ifdef _WIN32
  // Running out of handles is kFailed here but kTooManyOpenFiles in the POSIX table, so the same
  // condition can clear there and cannot on Windows.
  const Case cases[] = {
      {ERROR_SHARING_VIOLATION, FileErrorKind::kBusy},
      {ERROR_LOCK_VIOLATION, FileErrorKind::kBusy},
      {ERROR_WRITE_PROTECT, FileErrorKind::kReadOnlyMedium},
      {ERROR_ACCESS_DENIED, FileErrorKind::kNoPermission},
      {ERROR_FILE_NOT_FOUND, FileErrorKind::kNotFound},
      {ERROR_PATH_NOT_FOUND, FileErrorKind::kNotFound},
      {ERROR_CANT_RESOLVE_FILENAME, FileErrorKind::kSymlinkLoop},
      // Only sharing and lock violations clear on Windows.
      {ERROR_TOO_MANY_OPEN_FILES, FileErrorKind::kFailed},
      {ERROR_GEN_FAILURE, FileErrorKind::kFailed},
  };
#else
  // Several codes share a class: EMFILE is the process's own limit and ENFILE the whole system's,
  // and ENOTDIR, where a part of the path is a file, counts as not found like ENOENT. EIO and
  // ENAMETOOLONG have no class of their own and come out as kFailed.
  const Case cases[] = {
      {EAGAIN, FileErrorKind::kBusy},
      {EBUSY, FileErrorKind::kBusy},
      {ETXTBSY, FileErrorKind::kBusy},
      {EINTR, FileErrorKind::kInterrupted},
      {EMFILE, FileErrorKind::kTooManyOpenFiles},
      {ENFILE, FileErrorKind::kTooManyOpenFiles},
      {EISDIR, FileErrorKind::kNotRegularFile},
      {ENXIO, FileErrorKind::kNotRegularFile},
      {EROFS, FileErrorKind::kReadOnlyMedium},
      {EACCES, FileErrorKind::kNoPermission},
      {EPERM, FileErrorKind::kNoPermission},
      {ENOENT, FileErrorKind::kNotFound},
      {ENOTDIR, FileErrorKind::kNotFound},
      {ELOOP, FileErrorKind::kSymlinkLoop},
      {EIO, FileErrorKind::kFailed},
      {ENAMETOOLONG, FileErrorKind::kFailed},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ClassifySystemError(c.code), c.kind);
  }
}

TEST(OpenFailure, SystemTextHasNoLineBreak) {
#ifdef _WIN32
  const int code = ERROR_GEN_FAILURE;
#else
  const int code = EIO;
#endif
  const std::string text = SystemErrorText(code);
  EXPECT_FALSE(text.empty());
  // System messages on Windows commonly end in a line break, which would split a message that
  // quotes them.
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

// Failures every platform gives the same way.
TEST(OpenFailure, MissingNamesAndFolders) {
  TempDir dir;
  // Only the kind is compared in these cases, as the code beside it is the platform's own.
  EXPECT_EQ(OpenFailure(dir.File("clip.mpg")).kind, FileErrorKind::kNotFound);
  EXPECT_EQ(OpenFailure(dir.File("no-folder/clip.mpg")).kind, FileErrorKind::kNotFound);
  // A folder with a video's extension: what counts is what the path leads to, not how it is named.
  std::filesystem::create_directory(dir.File("folder.mpg"));
  EXPECT_EQ(OpenFailure(dir.File("folder.mpg")).kind, FileErrorKind::kNotRegularFile);
  test::WriteFile(dir.File("clip.mpg"), {0x00, 0x00, 0x01, 0xBA});
  // Kind kFailed with code -1 is how OpenFailure says that the open succeeded, so this is the good
  // case.
  EXPECT_EQ(OpenFailure(dir.File("clip.mpg")), (FileError{FileErrorKind::kFailed, -1}))
      << "a regular file opens";
}

// The code a test makes a faulted open report comes out classified, with the code itself.
TEST(OpenFailure, InjectedCodesAreClassified) {
  TempDir dir;
  const std::string path = dir.File("clip.mpg");
  // The file exists and can be opened, so a failure below can only come from the hook.
  test::WriteFile(path, {0x00});
#ifdef _WIN32
  const int kDenied = ERROR_ACCESS_DENIED, kHeld = ERROR_SHARING_VIOLATION;
  const int kPlain = ERROR_GEN_FAILURE;
#else
  const int kDenied = EACCES, kHeld = EBUSY, kPlain = EIO;
#endif
  struct Case {
    int injected;  // 0: the default
    FileError error;
  };
  // With 0 injected the open still fails, with the platform's general input/output error, which
  // falls into kFailed.
  const Case cases[] = {
      {kDenied, {FileErrorKind::kNoPermission, kDenied}},
      {kHeld, {FileErrorKind::kBusy, kHeld}},
      {0, {FileErrorKind::kFailed, kPlain}},
  };
  // The hook decides that an open fails and the code set in the loop decides with which error, so
  // both are needed for a case.
  SetFileFaultHook([](FileOp op) { return op == FileOp::kOpen; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.injected);
    SetFileFaultCode(c.injected);
    EXPECT_EQ(OpenFailure(path), c.error);
  }
  // Code and hook are set through free functions and outlive this test unless they are put back,
  // and later tests would then see their opens fail.
  SetFileFaultCode(0);
  SetFileFaultHook(nullptr);
}

#ifndef _WIN32

TEST(OpenFailure, SpecialFilesAndLinks) {
  TempDir dir;
  const std::string fifo = dir.File("pipe.mpg");
  // Linux lets a FIFO be opened for reading and writing, so the refusal cannot be left to the
  // system's error code alone.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  EXPECT_EQ(OpenFailure(fifo).kind, FileErrorKind::kNotRegularFile);

  const std::string loop_a = dir.File("a.mpg");
  const std::string loop_b = dir.File("b.mpg");
  // The first link is made before its target exists, which symlinks allow. Following either then
  // goes from a to b and back until the system gives up with ELOOP.
  std::filesystem::create_symlink(loop_b, loop_a);
  std::filesystem::create_symlink(loop_a, loop_b);
  EXPECT_EQ(OpenFailure(loop_a), (FileError{FileErrorKind::kSymlinkLoop, ELOOP}));

  // The link itself exists; it is the missing target that makes this kNotFound.
  std::filesystem::create_symlink(dir.File("gone.mpg"), dir.File("dangling.mpg"));
  EXPECT_EQ(OpenFailure(dir.File("dangling.mpg")).kind, FileErrorKind::kNotFound);

  test::WriteFile(dir.File("file.mpg"), {0x00});
  // Same kind as a missing name, but the code is kept, so ENOTDIR can still be told from ENOENT.
  EXPECT_EQ(OpenFailure(dir.File("file.mpg/clip.mpg")),
            (FileError{FileErrorKind::kNotFound, ENOTDIR}));
}

// A video on a medium that cannot be written: a tmpfs made read-only after the file was put on
// it. Mounting needs root (which the CI has).
TEST(OpenFailure, ReadOnlyMedium) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a read-only medium needs a tmpfs mount, which needs root";
  }
  TempDir dir;
  const std::string mount_point = dir.File("medium");
  std::filesystem::create_directory(mount_point);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
  }
  const std::string video = mount_point + "/clip.mpg";
  test::WriteFile(video, {0x00, 0x00, 0x01, 0xBA});
  // The remount comes after the file is written, since nothing could be put on the medium
  // afterwards.
  const bool read_only =
      ::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  // The text is copied now, because the calls that follow, the unmount among them, may change
  // errno.
  const std::string reason = read_only ? std::string() : std::strerror(errno);
  FileError error;
  if (read_only) {
    error = OpenFailure(video);
    LargeFile reading;  // reading is still fine
    EXPECT_EQ(Open(reading, video.c_str(), AccessMode::kRead), 0);
    // Closed before the unmount, which an open file on the medium would make fail as busy.
    Close(reading);
  }
  ::umount(mount_point.c_str());
  // GTEST_SKIP leaves the test at once, so it waits until the medium is unmounted; skipping
  // earlier would leave the mount inside the folder that TempDir has to clear.
  if (!read_only) {
    GTEST_SKIP() << "cannot make the tmpfs read-only (" << reason << ")";
  }
  EXPECT_EQ(error, (FileError{FileErrorKind::kReadOnlyMedium, EROFS}));
}

#endif  // !_WIN32

}  // namespace
}  // namespace quadrel
