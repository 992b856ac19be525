/*
 * Puts a video, or a whole disc folder, back from its side files and reports the outcome on the
 * console, in the exit code and in the item record. RunRestore turns away an empty or unknown
 * name, hands a disc folder to RunDiscRestore and gives anything else to RestoreFile, whose status
 * the two switches translate into a text and an item status.
 */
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
      // A failed write leaves the switch for the general failure text, which also serves a value
      // outside the enumerators.
      break;
  }
  return text::kRestoreFailed;
}

ItemStatus StatusOf(RestoreStatus status) {
  switch (status) {
    case RestoreStatus::kRestored:
      return ItemStatus::kRestored;
    case RestoreStatus::kNoBackupFile:
      return ItemStatus::kNoBackup;
    case RestoreStatus::kInvalidBackup:
      return ItemStatus::kInvalidBackup;
    case RestoreStatus::kOpenFailed:
    case RestoreStatus::kWriteFailed:
      break;
  }
  return ItemStatus::kFailed;
}

}  // namespace

std::string RestoreOutcomeText(RestoreStatus status) {
  return Translate(OutcomeText(status));
}

int RunRestore(const std::string& path, Console& console, ItemRecord& record) {
  record.type = ItemType::kRestore;
  record.path = path;
  // The early and final exits for a single video go through here, so exit code, status and message
  // are set together.
  const auto end = [&record](int exit_code, ItemStatus status, const std::string& message) {
    record.exit_code = exit_code;
    record.status = status;
    record.message = Trimmed(message);
    return exit_code;
  };
  if (path.empty()) {
    console.Print(text::kNoFile);
    return end(kExitNoFile, ItemStatus::kMissing, Translate(text::kNoFile));
  }
  console.Print(Format(Translate(text::kRestoreTarget), path.c_str()));
  // The name is taken as it stands: a restore writes into exactly the file it names.
  if (!File::NameExists(path)) {
    console.Print(text::kRestoreNoSuchFile);
    return end(kExitNoFile, ItemStatus::kMissing, Translate(text::kRestoreNoSuchFile));
  }

  // This must come before RestoreFile, which handles one file; RunDiscRestore fills the outcome
  // itself, so `end` is not used.
  if (const auto disc_folder = DiscFolderOf(path)) {
    record.exit_code = RunDiscRestore(*disc_folder, console, record);
    return record.exit_code;
  }
  const RestoreResult result = RestoreFile(path, {}, /*keep_last_write_time=*/true);
  std::string words = Translate(OutcomeText(result.status));
  console.Print(words);
  if (result.status == RestoreStatus::kOpenFailed) {
    const std::string reason = OpenFailureReason(result.open_error);
    console.PrintLine(reason);
    words += reason;
  }
  record.headers_changed = result.bytes_written;
  // Looked up after the restore and recorded only if the file is there, so a missing backup leaves
  // the field empty.
  if (const std::optional<std::string> backup = BackupFilePathFor(path)) {
    record.backup_file = File::NameExists(*backup) ? *backup : std::string();
  }
  const bool restored = result.status == RestoreStatus::kRestored;
  return end(restored ? kExitSuccess : kExitFailed, StatusOf(result.status), words);
}

}  // namespace quadrel::cli
