/*
 * Loads a backup file, compares it with the video and keeps its positions sorted, so that Check
 * settles the verdict once and Holds answers later lookups from memory.
 */
#include "core/undo/ExistingBackupFile.h"

#include <algorithm>
#include <utility>

#include "core/io/File.h"

namespace quadrel {

Expected<BackupFileContents, BackupVerdict> ReadBackupFor(File& video, const BackupRecord& record) {
  auto contents = ReadBackupRecord(record.path);
  if (!contents) {
    return MakeUnexpected(contents.error() == BackupReadError::kUnreadable
                              ? BackupVerdict::kUnreadable
                              : BackupVerdict::kNotABackupFile);
  }
  // Must come before the check: the record's mask replaces those read, one copy per position,
  // because CheckAgainstVideo answers kDisagrees when the counts differ.
  if (record.field_mask) {
    contents->field_masks.assign(contents->positions.size(), *record.field_mask);
  }
  switch (CheckAgainstVideo(video, *contents)) {
    case VideoCheck::kAgrees:
      break;
    case VideoCheck::kDisagrees:
      return MakeUnexpected(BackupVerdict::kOtherVideo);
    case VideoCheck::kReadFailed:
      return MakeUnexpected(BackupVerdict::kVideoUnreadable);
  }
  return std::move(contents.value());
}

ExistingBackupFile ExistingBackupFile::Check(File& video, const BackupRecord& record) {
  ExistingBackupFile existing;
  existing.path_ = record.path;
  auto contents = ReadBackupFor(video, record);
  // On failure held_ stays empty, so Holds is false for every position.
  if (!contents) {
    existing.verdict_ = contents.error();
    return existing;
  }
  existing.verdict_ = BackupVerdict::kOfThisVideo;
  existing.first_byte_ = contents->former_byte;
  existing.length_ = contents->length;
  // In file order per run; runs that went on after a cut-short one add lower positions again.
  existing.held_ = std::move(contents->positions);
  // Holds needs ascending order for its binary search: 10, 50, 30 becomes 10, 30, 50. Positions no
  // longer match former_bytes by index afterwards.
  std::sort(existing.held_.begin(), existing.held_.end());
  return existing;
}

bool ExistingBackupFile::Holds(uint64_t position) const {
  return std::binary_search(held_.begin(), held_.end(), position);
}

}  // namespace quadrel
