// Why a file did not open, as a value: a class each front end puts into its own words, and the
// platform's own code (errno, GetLastError) for the system's text when no class fits.
#pragma once

#include <string>

namespace quadrel {

enum class FileErrorKind {
  kFailed,            // none of the classes below: see the system's text of `system_code`
  kBusy,              // held or locked by another program (may clear)
  kInterrupted,       // a signal broke the open off (may clear)
  kTooManyOpenFiles,  // the process or the system ran out of descriptors (may clear)
  kNotRegularFile,    // a directory, a FIFO, a device or a socket
  kReadOnlyMedium,    // the file lies on a medium that cannot be written (a DVD, an ISO image)
  kNoPermission,      // access is denied
  kNotFound,          // no entry of that name, or a part of its path is missing
  kSymlinkLoop,       // too many symbolic links in the path
};

struct FileError {
  FileErrorKind kind = FileErrorKind::kFailed;
  int system_code = 0;  // errno or GetLastError(); 0 when the platform gave none

  bool operator==(const FileError&) const = default;
};

// True for the failures another attempt may not meet: another program letting go of the file,
// a signal, descriptors coming free. Every other failure stays as it is, however often it is
// tried.
bool CanClear(FileErrorKind kind);

// --- Platform half (core/io/platform/LargeFile*.cpp) -------------------------------------------

// The class of a platform error code.
FileErrorKind ClassifySystemError(int system_code);

// The system's own description of a platform error code, in UTF-8, without a final full stop
// or line break. Safe from any thread.
std::string SystemErrorText(int system_code);

}  // namespace quadrel
