#include "gui/RowJob.h"

#include <charconv>
#include <optional>

#include "core/CodeTables.h"
#include "core/FileTime.h"
#include "core/LargeFile.h"

namespace quadrel::gui {
namespace {

// The last-write time of the file as it was before the engine ran; nullopt when it was not asked
// for or could not be read.
using SavedTime = std::optional<FileTime>;

void SetSavedTime(const std::string& path, const SavedTime& saved) {
  if (!saved) {
    return;
  }
  LargeFile file;
  if (Open(file, path.c_str(), AccessMode::kReadWrite) != 0) {
    return;  // the time stays as the engine left it
  }
  SetLastWriteTime(file, *saved);
  Close(file);
}

}  // namespace

int32_t RowVersion(const std::string& version_text) {
  int32_t version = 0;
  const char* end = version_text.data() + version_text.size();
  const auto [stop, error] = std::from_chars(version_text.data(), end, version);
  if (error != std::errc() || stop != end) {
    return 0;
  }
  return version;
}

RowJob MakeRowJob(const RowCells& cells, bool keep_update_time, bool area_search) {
  RowJob job;
  job.path = cells.directory + cells.file_name;
  job.target_code = AspectCodeFromName(RowVersion(cells.version), cells.target_name.c_str());
  job.flags = area_search ? FLAG_AREA_SEARCH : 0;
  job.keep_update_time = keep_update_time;
  return job;
}

RowOutcome PerformRowJob(const RowJob& job, EngineHooks& hooks, uint32_t header_search_limit,
                         const std::atomic<bool>& stop,
                         const std::function<void(RowPhase)>& show_phase) {
  RowOutcome outcome;
  if (stop.load()) {
    outcome.kind = RowOutcome::Kind::kAborted;
    return outcome;
  }

  LargeFile file;
  if (Open(file, job.path.c_str(), AccessMode::kRead) != 0) {
    outcome.kind = RowOutcome::Kind::kCannotOpen;
    return outcome;
  }
  // A name from the other version's table, or typed by hand: no code derived from it may reach
  // the file, so the engine is not called at all.
  if (job.target_code < 0 || job.target_code >= kNoSuchAspect) {
    Close(file);
    outcome.kind = RowOutcome::Kind::kInvalidTarget;
    return outcome;
  }
  SavedTime saved;
  if (job.keep_update_time) {
    FileTime time;
    if (GetLastWriteTime(file, time) == 0) {
      saved = time;
    }
  }
  Close(file);
  if (show_phase) {
    show_phase(RowPhase::kOpened);
  }

  ConversionJob conversion;
  conversion.path = job.path;
  conversion.target_aspect = job.target_code;
  conversion.flags = job.flags;
  if (show_phase) {
    show_phase(RowPhase::kEngineStart);
  }
  // A stop asked for meanwhile: the row is not handed to the engine, which would first create a
  // backup file for it.
  if (stop.load()) {
    outcome.kind = RowOutcome::Kind::kAborted;
    return outcome;
  }
  outcome.rc = RewriteAspect(conversion, hooks, header_search_limit);
  outcome.aborted = stop.load();
  outcome.fail_position = conversion.fail_position;
  SetSavedTime(job.path, saved);
  return outcome;
}

}  // namespace quadrel::gui
