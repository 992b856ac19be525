#include "cli/ConsoleRestore.h"

#include <optional>

#include "cli/ConsoleRun.h"
#include "core/FileTime.h"
#include "core/LargeFile.h"
#include "core/Restore.h"

namespace quadrel::cli {
namespace {

const char* OutcomeText(RestoreStatus status) {
  switch (status) {
    case RestoreStatus::kRestored:
      return text::kRestored;
    case RestoreStatus::kOpenFailed:
      return text::kRestoreCannotOpen;
    case RestoreStatus::kNoBackupFile:
      return text::kNoBackupFile;
    case RestoreStatus::kInvalidBackup:
      return text::kInvalidBackupFile;
    case RestoreStatus::kWriteFailed:
      break;
  }
  return text::kRestoreFailed;
}

std::optional<FileTime> ReadLastWriteTime(const std::string& path) {
  LargeFile file;
  if (Open(file, path.c_str(), AccessMode::kRead) != 0) {
    return std::nullopt;
  }
  FileTime time;
  const bool read = GetLastWriteTime(file, time) == 0;
  Close(file);
  return read ? std::optional<FileTime>(time) : std::nullopt;
}

void PutLastWriteTime(const std::string& path, const FileTime& time) {
  LargeFile file;
  if (Open(file, path.c_str(), AccessMode::kReadWrite) == 0) {
    SetLastWriteTime(file, time);
    Close(file);
  }
}

}  // namespace

int RunRestore(const std::string& path, Console& console) {
  if (path.empty()) {
    console.Print(text::kNoFile);
    return kExitNoFile;
  }
  console.Print(Format(text::kRestoreTarget, path.c_str()));
  // The name is taken as it stands: a restore writes into exactly the file it names.
  if (NameExists(path.c_str()) != 0) {
    console.Print(text::kRestoreNoSuchFile);
    return kExitNoFile;
  }

  const std::optional<FileTime> saved_time = ReadLastWriteTime(path);
  const RestoreResult result = RestoreFile(path);
  if (saved_time && result.bytes_written > 0) {
    PutLastWriteTime(path, *saved_time);
  }
  console.Print(OutcomeText(result.status));
  return result.status == RestoreStatus::kRestored ? kExitSuccess : kExitFailed;
}

}  // namespace quadrel::cli
