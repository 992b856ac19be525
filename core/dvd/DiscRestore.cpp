#include "core/dvd/DiscRestore.h"

#include <algorithm>
#include <map>

#include "core/dvd/DiscNames.h"
#include "core/dvd/IfoLayout.h"
#include "core/io/Folder.h"

namespace quadrel::dvd {
namespace {

struct Record {
  std::string backup_path;
  RecordName name;
};

// The backup files of one title set's side folder: title VOBs first, then information files,
// each group in name order.
std::vector<Record> RecordsIn(const std::string& folder) {
  std::vector<Record> records;
  const auto entries = ListFolder(folder);
  if (!entries) {
    return records;
  }
  for (const FolderEntry& entry : *entries) {
    if (entry.is_folder) {
      continue;
    }
    if (auto name = ParseRecordName(entry.name)) {
      records.push_back({JoinPath(folder, entry.name), std::move(*name)});
    }
  }
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    if (a.name.kind != b.name.kind) {
      return a.name.kind == RecordedFile::kTitleVob;
    }
    return UpperCase(a.name.disc_file) < UpperCase(b.name.disc_file);
  });
  return records;
}

// The title set folders among the side files, ascending: "VTS_01" ... "VTS_99".
std::vector<std::pair<int, std::string>> TitleSetFolders(const std::string& side_folder) {
  std::vector<std::pair<int, std::string>> folders;
  const auto entries = ListFolder(side_folder);
  if (!entries) {
    return folders;
  }
  for (const FolderEntry& entry : *entries) {
    for (int number = 1; entry.is_folder && number <= kMaxTitleSets; ++number) {
      if (UpperCase(entry.name) == TitleSetName(number)) {
        folders.emplace_back(number, entry.name);
      }
    }
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

// The disc folder's files by their upper-case names.
std::map<std::string, std::string> DiscFiles(const std::string& disc_folder) {
  std::map<std::string, std::string> files;
  if (const auto entries = ListFolder(disc_folder)) {
    for (const FolderEntry& entry : *entries) {
      if (!entry.is_folder) {
        files.emplace(UpperCase(entry.name), entry.name);
      }
    }
  }
  return files;
}

}  // namespace

DiscRestoreResult RestoreDisc(const std::string& disc_folder, std::optional<int> title_set,
                              const DiscRestoreReports& reports, bool keep_last_write_time) {
  DiscRestoreResult result;
  const std::string side_folder = SideFolderFor(disc_folder);
  const std::map<std::string, std::string> disc_files = DiscFiles(disc_folder);
  bool failed = false;
  for (const auto& [number, folder_name] : TitleSetFolders(side_folder)) {
    if (title_set && *title_set != number) {
      continue;
    }
    for (const Record& record : RecordsIn(JoinPath(side_folder, folder_name))) {
      // A file missing from the disc is looked for under its recorded name, and reported as
      // not opened.
      const auto found = disc_files.find(UpperCase(record.name.disc_file));
      const std::string& name = found != disc_files.end() ? found->second : record.name.disc_file;
      DiscRestoreStep step;
      step.title_set = TitleSetName(number);
      step.path = JoinPath(disc_folder, name);
      if (reports.file_started) {
        reports.file_started(step.path);
      }
      BackupRecord backup;
      backup.path = record.backup_path;
      // A title VOB's backup file is a video's; an information file's records attribute bytes.
      if (record.name.kind == RecordedFile::kInformation) {
        backup.field_mask = kIfoAspectBits;
      }
      step.result = RestoreFileFrom(step.path, backup, reports.file, keep_last_write_time);
      failed = failed || step.result.status != RestoreStatus::kRestored;
      if (reports.file_finished) {
        reports.file_finished(step);
      }
      result.steps.push_back(std::move(step));
    }
  }
  if (!result.steps.empty()) {
    result.status = failed ? DiscRestoreStatus::kFailed : DiscRestoreStatus::kRestored;
  }
  return result;
}

}  // namespace quadrel::dvd
