#include "core/undo/Restore.h"

#include "core/io/File.h"
#include "core/undo/ExistingBackupFile.h"
#include "core/undo/SideFiles.h"

namespace quadrel {

std::optional<std::string> BackupFilePathFor(const std::string& video_path) {
  auto base = BuildSideFilePath(video_path);
  if (!base) {
    return std::nullopt;
  }
  return *base + kBackupFileExtension;
}

VideoCheck CheckAgainstVideo(File& video, const BackupFileContents& contents) {
  if (contents.field_masks.size() != contents.positions.size() ||
      contents.former_bytes.size() != contents.positions.size()) {
    return VideoCheck::kDisagrees;
  }
  const uint64_t size = video.size();
  for (size_t k = 0; k < contents.positions.size(); ++k) {
    const uint64_t position = contents.positions[k];
    if (position >= size) {
      return VideoCheck::kDisagrees;
    }
    uint8_t current = 0;
    if (video.ReadAt(position, &current, 1) != 1) {
      return VideoCheck::kReadFailed;
    }
    if (!AgreesOutsideField(contents.former_bytes[k], current, contents.field_masks[k])) {
      return VideoCheck::kDisagrees;
    }
  }
  return VideoCheck::kAgrees;
}

RestoreResult RestoreFile(const std::string& video_path, const RestoreCallbacks& callbacks,
                          bool keep_last_write_time) {
  const auto backup_path = BackupFilePathFor(video_path);
  if (!backup_path) {
    return RestoreResult{};  // kNoBackupFile
  }
  return RestoreFileFrom(video_path, BackupRecord{*backup_path, std::nullopt}, callbacks,
                         keep_last_write_time);
}

RestoreResult RestoreFileFrom(const std::string& video_path, const BackupRecord& record,
                              const RestoreCallbacks& callbacks, bool keep_last_write_time) {
  RestoreResult result;
  auto video = File::Open(video_path, AccessMode::kReadWrite);
  const std::string& backup_path = record.path;
  if (!File::NameExists(backup_path)) {
    result.status = RestoreStatus::kNoBackupFile;
    return result;
  }
  if (!video) {
    result.status = RestoreStatus::kOpenFailed;
    result.open_error = video.error();
    return result;
  }

  // Positions are checked against the size taken at the open, so no write can extend the video;
  // and each against the byte it holds, so no write lands outside a converted field.
  auto contents = ReadBackupFor(*video, record);
  if (!contents) {
    result.status = contents.error() == BackupVerdict::kVideoUnreadable
                        ? RestoreStatus::kWriteFailed
                        : RestoreStatus::kInvalidBackup;
    return result;
  }

  result.line_count = contents->positions.size() + 1;
  if (callbacks.started) {
    callbacks.started(result.line_count);
  }
  const bool failed = KeepLastWriteTime(*video, keep_last_write_time, [&] {
    bool any_failed = false;
    uint64_t line = 1;
    for (size_t k = 0; k < contents->positions.size(); ++k) {
      if (callbacks.line) {
        callbacks.line(line, result.line_count);
      }
      ++line;
      // A failure does not stop the others: each position restored is one header less left in
      // its converted state, and running the restore again rewrites the same bytes.
      if (video->WriteAt(contents->positions[k], &contents->former_bytes[k], 1)) {
        ++result.bytes_written;
      } else {
        any_failed = true;
      }
    }
    if (result.bytes_written > 0 && !video->Sync()) {
      any_failed = true;
    }
    return any_failed;
  });
  result.status = failed ? RestoreStatus::kWriteFailed : RestoreStatus::kRestored;
  return result;
}

}  // namespace quadrel
