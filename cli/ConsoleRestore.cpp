#include "cli/ConsoleRestore.h"

#include "cli/ConsoleDvd.h"
#include "cli/ConsoleRun.h"
#include "core/io/File.h"
#include "core/undo/Restore.h"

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

std::string RestoreOutcomeText(RestoreStatus status) {
  return Translate(OutcomeText(status));
}

int RunRestore(const std::string& path, Console& console) {
  if (path.empty()) {
    console.Print(text::kNoFile);
    return kExitNoFile;
  }
  console.Print(Format(Translate(text::kRestoreTarget), path.c_str()));
  // The name is taken as it stands: a restore writes into exactly the file it names.
  if (!File::NameExists(path)) {
    console.Print(text::kRestoreNoSuchFile);
    return kExitNoFile;
  }

  if (const auto disc_folder = DiscFolderOf(path)) {
    return RunDiscRestore(*disc_folder, console);
  }
  const RestoreResult result = RestoreFile(path, {}, /*keep_last_write_time=*/true);
  console.Print(OutcomeText(result.status));
  if (result.status == RestoreStatus::kOpenFailed) {
    console.PrintLine(OpenFailureReason(result.open_error));
  }
  return result.status == RestoreStatus::kRestored ? kExitSuccess : kExitFailed;
}

}  // namespace quadrel::cli
