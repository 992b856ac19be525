// Undoing the conversions of a disc: every file with a backup file among the disc's side files
// gets its recorded bytes back, as a single file does from its own (undo/Restore.h). Each
// backup file is checked whole before its file is written; a file that cannot be restored does
// not keep the others from being restored.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/undo/Restore.h"

namespace quadrel::dvd {

// One disc file restored (or not) from its backup file.
struct DiscRestoreStep {
  std::string title_set;  // "VTS_01", the side folder the backup file lies in
  std::string path;       // the disc file
  RestoreResult result;
};

enum class DiscRestoreStatus {
  kRestored,     // every file with a backup file was restored
  kNoSideFiles,  // no side folder, or no backup file in it (for the title set asked for)
  kFailed,       // at least one file was not restored: see its step
};

struct DiscRestoreResult {
  DiscRestoreStatus status = DiscRestoreStatus::kNoSideFiles;
  std::vector<DiscRestoreStep> steps;
};

struct DiscRestoreReports {
  // Before each file is restored.
  std::function<void(const std::string& path)> file_started;
  // The progress of each file's restore.
  RestoreCallbacks file;
  // After each file, with its outcome.
  std::function<void(const DiscRestoreStep& step)> file_finished;
};

// Restores the disc in `disc_folder` (as FindDiscFolder gives it) from its side folder: all title
// sets, or only `title_set` (1-99). Title set by title set in ascending order, and in each its
// title VOBs, then its information files. The disc files are found in any letter case. With
// `keep_last_write_time` every file keeps its last-write time.
DiscRestoreResult RestoreDisc(const std::string& disc_folder, std::optional<int> title_set,
                              const DiscRestoreReports& reports, bool keep_last_write_time);

}  // namespace quadrel::dvd
