#include "cli/ConsoleRestore.h"

#include "cli/ConsoleRun.h"
#include "core/LargeFile.h"
#include "core/Restore.h"

namespace quadrel::cli {
namespace {

Message OutcomeText(RestoreStatus status) {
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

}  // namespace

int RunRestore(const std::string& path, Console& console) {
  if (path.empty()) {
    console.Print(text::kNoFile);
    return kExitNoFile;
  }
  console.Print(Format(Translate(text::kRestoreTarget), path.c_str()));
  // The name is taken as it stands: a restore writes into exactly the file it names.
  if (NameExists(path.c_str()) != 0) {
    console.Print(text::kRestoreNoSuchFile);
    return kExitNoFile;
  }

  const RestoreResult result = RestoreFile(path, {}, /*keep_last_write_time=*/true);
  console.Print(OutcomeText(result.status));
  return result.status == RestoreStatus::kRestored ? kExitSuccess : kExitFailed;
}

}  // namespace quadrel::cli
