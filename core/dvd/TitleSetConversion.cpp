#include "core/dvd/TitleSetConversion.h"

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/ChangeWriter.h"
#include "core/ProgressText.h"
#include "core/dvd/IfoLayout.h"
#include "core/dvd/TitleSetAnalysis.h"
#include "core/io/Clock.h"
#include "core/io/File.h"
#include "core/io/Folder.h"
#include "core/undo/ExistingBackupFile.h"
#include "core/undo/SideFiles.h"

namespace quadrel::dvd {
namespace {

#ifdef _WIN32
constexpr const char* kSeparators = "\\/";
#else
constexpr const char* kSeparators = "/";
#endif

std::string FileNameOf(const std::string& path) {
  const size_t separator = path.find_last_of(kSeparators);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The engine's calls with the progress of the whole title set in place of each file's: a file's
// share of the percent is its share of the title VOBs' bytes, and the time texts count from the
// start of the title set.
class TitleSetHooks final : public EngineHooks {
public:
  TitleSetHooks(EngineHooks& hooks, uint64_t total_bytes, const ProgressWords& words)
      : hooks_(hooks),
        words_(words),
        total_(total_bytes == 0 ? 1 : total_bytes),
        start_tick_(TickCount()) {}

  // The next file: `size` bytes after those of the files before it.
  void BeginFile(uint64_t size) {
    done_ += current_;
    current_ = size;
  }

  void Pump() override { hooks_.Pump(); }
  bool AbortRequested() override { return hooks_.AbortRequested(); }

  void ShowWalkProgress(uint32_t percent) override {
    hooks_.ShowWalkProgress(
        static_cast<uint32_t>((done_ + current_ * percent / 100) * 100 / total_));
  }

  void ShowMatchProgress(float percent, const std::string&, const std::string&,
                         const std::string& list_line) override {
    const double done =
        static_cast<double>(done_) + static_cast<double>(current_) * percent / 100.0;
    const auto whole = static_cast<float>(done / static_cast<double>(total_) * 100.0);
    const uint32_t elapsed_seconds = (TickCount() - start_tick_) / 1000;
    hooks_.ShowMatchProgress(whole, FormatStatusText(whole, words_),
                             FormatTimeText(whole, elapsed_seconds, words_), list_line);
  }

  void ShowStreamIdError(uint64_t position, const uint8_t bytes[3]) override {
    hooks_.ShowStreamIdError(position, bytes);
  }

private:
  EngineHooks& hooks_;
  const ProgressWords& words_;
  const uint64_t total_;
  const uint32_t start_tick_;
  uint64_t done_ = 0;
  uint64_t current_ = 0;
};

// Converts or lists one title VOB. `pattern` in: the title set's pattern (none for the first
// VOB, whose own first header is it); out: the pattern the engine used.
TitleSetFileResult ConvertTitleVob(const std::string& vob, const std::string& side_folder,
                                   const TitleSetJob& job, EngineHooks& hooks,
                                   std::optional<std::array<uint8_t, 8>>& pattern) {
  TitleSetFileResult result;
  result.path = vob;
  auto video = File::Open(vob, AccessMode::kReadWrite);
  if (!video) {
    result.rc = RC_OPEN_FAILED;
    return result;
  }
  ConversionJob conversion;
  conversion.path = vob;
  conversion.side_file_base = JoinPath(side_folder, FileNameOf(vob));
  conversion.target_aspect = job.aspect_code;
  conversion.flags = job.flags;
  conversion.pattern = pattern;
  conversion.progress_words = job.progress_words;
  result.rc = KeepLastWriteTime(*video, job.keep_last_write_time, [&] {
    return RewriteAspect(*video, conversion, hooks, job.header_search_limit);
  });
  result.fail_position = conversion.fail_position;
  result.backup_path = conversion.backup_path;
  result.headers_changed = conversion.headers_changed;
  pattern = conversion.pattern;
  return result;
}

// RC_BACKUP_CREATED wins over RC_BACKUP_APPENDED, and that over RC_DONE: the title set's result
// tells whether any file got a backup file, else whether any got lines added to its own.
int32_t Combined(int32_t so_far, int32_t rc) {
  for (const int32_t outcome : {RC_BACKUP_CREATED, RC_BACKUP_APPENDED}) {
    if (so_far == outcome || rc == outcome) {
      return outcome;
    }
  }
  return RC_DONE;
}

// The backup file of a disc file in its title set's side folder: the whole file name + ".ini".
std::string RecordPath(const std::string& side_folder, const std::string& path) {
  return JoinPath(side_folder, FileNameOf(path)) + kBackupFileExtension;
}

// Prepares `backup` to record byte 0 of the title attributes of `file` (`former` as it is now)
// in `backup_path`: a new backup file, or the file's own one found there gone on with (a position
// it holds is not recorded again). RC_BACKUP_CREATED, RC_BACKUP_APPENDED, RC_SIDE_CREATE (not
// created), or BackupRefusal's code for a file there that is not the record of this one.
int32_t PrepareRecord(File& file, uint8_t former, const std::string& backup_path,
                      BackupFileWriter& backup) {
  if (!File::NameExists(backup_path)) {
    return backup.Create(backup_path, former) ? RC_BACKUP_CREATED : RC_SIDE_CREATE;
  }
  const ExistingBackupFile existing =
      ExistingBackupFile::Check(file, BackupRecord{backup_path, kIfoAspectBits});
  if (!existing.of_this_video()) {
    return BackupRefusal(existing.verdict());
  }
  RemoveLeftoverBackupTemp(backup_path);
  backup.Continue(existing);
  return RC_BACKUP_APPENDED;
}

}  // namespace

std::string TitleSetSideFolder(const Disc& disc, const TitleSet& set) {
  return JoinPath(disc.side_folder, set.name);
}

int32_t SetTitleAttributes(const AttributeSite& site, uint8_t display_aspect,
                           const std::string& backup_path, bool keep_last_write_time) {
  auto file = File::Open(site.path, AccessMode::kReadWrite);
  if (!file) {
    return RC_OPEN_FAILED;
  }
  // The byte as it is now: the bits outside the aspect field are the disc's own and stay.
  uint8_t former = 0;
  if (site.position >= file->size() || file->ReadAt(site.position, &former, 1) != 1) {
    return RC_OPEN_FAILED;
  }
  const FieldChange change{site.position, former, WithDisplayAspect(former, display_aspect),
                           kIfoAspectBits};
  BackupFileWriter backup;
  const int32_t prepared = PrepareRecord(*file, former, backup_path, backup);
  if (prepared < 0) {
    return prepared;
  }
  // The byte takes the path of every change: on record before it is written.
  ChangeWriter writer(*file, &backup, kIfoAspectBits);
  std::optional<int32_t> failure;
  const bool synced = KeepLastWriteTime(*file, keep_last_write_time, [&] {
    writer.Add(std::span<const FieldChange>(&change, 1));
    failure = writer.Flush();
    return !failure && file->Sync();
  });
  const bool finished = backup.Finish();
  if (failure) {
    return *failure;
  }
  if (!synced) {
    return RC_WRITE_FAILED;
  }
  if (!finished) {
    return RC_SIDE_CREATE;
  }
  if (prepared == RC_BACKUP_APPENDED && backup.positions_written() == 0) {
    return RC_DONE;  // it held the position already: it keeps the byte from before
  }
  return prepared;
}

std::optional<TitleSetFileResult> CheckTitleSetRecords(const Disc& disc, const TitleSet& set) {
  const std::string side_folder = TitleSetSideFolder(disc, set);
  // Each file of the title set with the field its record's positions stand for.
  std::vector<std::pair<std::string, BackupRecord>> records;
  for (const std::string& vob : set.title_vobs) {
    records.push_back({vob, {RecordPath(side_folder, vob), std::nullopt}});
  }
  for (const AttributeSite& site : set.attributes) {
    records.push_back({site.path, {RecordPath(side_folder, site.path), kIfoAspectBits}});
  }
  for (const auto& [path, record] : records) {
    if (!File::NameExists(record.path)) {
      continue;
    }
    auto file = File::Open(path, AccessMode::kRead);
    if (!file) {
      continue;  // the conversion reports it when it comes to it
    }
    const int32_t refusal = BackupRefusal(ExistingBackupFile::Check(*file, record).verdict());
    if (refusal != 0) {
      return TitleSetFileResult{.path = path, .rc = refusal, .backup_path = record.path};
    }
  }
  return std::nullopt;
}

TitleSetResult ConvertTitleSet(const Disc& disc, const TitleSet& set, const TitleSetJob& job,
                               EngineHooks& hooks, const TitleSetReports& reports) {
  TitleSetResult result;
  const std::string side_folder = TitleSetSideFolder(disc, set);
  if (!MakeFolder(disc.side_folder) || !MakeFolder(side_folder)) {
    result.rc = RC_SIDE_CREATE;
    result.failed_path = side_folder;
    if (reports.file_finished) {
      reports.file_finished({side_folder, RC_SIDE_CREATE, 0});
    }
    return result;
  }
  // After each title VOB a stop may end the run; the information files, a byte each, are written
  // all or none, so that the title set's own file and its copies agree.
  const auto finish_file = [&](const TitleSetFileResult& file, bool may_stop) {
    if (reports.file_finished) {
      reports.file_finished(file);
    }
    if (file.rc < 0) {
      result.rc = file.rc;
      result.failed_path = file.path;
      result.fail_position = file.fail_position;
      result.backup_path = file.backup_path;
      return false;
    }
    result.rc = Combined(result.rc, file.rc);
    result.stopped = may_stop && hooks.AbortRequested();
    return !result.stopped;
  };

  // A record that is not its file's refuses the title set before any of its files changes.
  if ((job.flags & FLAG_LIST_HEADERS) == 0) {
    if (const auto refused = CheckTitleSetRecords(disc, set)) {
      finish_file(*refused, /*may_stop=*/false);
      return result;
    }
  }
  uint64_t total = 0;
  std::vector<uint64_t> sizes;
  for (const std::string& vob : set.title_vobs) {
    const auto file = File::Open(vob, AccessMode::kRead);
    sizes.push_back(file ? file->size() : 0);
    total += sizes.back();
  }
  TitleSetHooks set_hooks(hooks, total, job.progress_words);
  std::optional<std::array<uint8_t, 8>> pattern;
  for (size_t k = 0; k < set.title_vobs.size(); ++k) {
    if (reports.file_started) {
      reports.file_started(set.title_vobs[k]);
    }
    set_hooks.BeginFile(sizes[k]);
    const TitleSetFileResult file =
        ConvertTitleVob(set.title_vobs[k], side_folder, job, set_hooks, pattern);
    if (!finish_file(file, /*may_stop=*/true)) {
      return result;
    }
  }
  if ((job.flags & FLAG_LIST_HEADERS) != 0) {
    return result;
  }
  const uint8_t display_aspect = DisplayAspectOf(job.aspect_code);
  for (const AttributeSite& site : set.attributes) {
    if (reports.file_started) {
      reports.file_started(site.path);
    }
    TitleSetFileResult file;
    file.path = site.path;
    file.backup_path = RecordPath(side_folder, site.path);
    file.rc = SetTitleAttributes(site, display_aspect, file.backup_path, job.keep_last_write_time);
    if (!finish_file(file, /*may_stop=*/false)) {
      return result;
    }
  }
  return result;
}

}  // namespace quadrel::dvd
