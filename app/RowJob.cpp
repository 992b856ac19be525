#include "app/RowJob.h"

#include "app/ResultTexts.h"
#include "core/Analysis.h"
#include "core/io/File.h"

namespace quadrel::app {

int32_t RowVersion(const std::string& version_text) {
  return MpegVersionOfRow(version_text);
}

RowJob MakeRowJob(const RowCells& cells, bool keep_update_time, bool area_search) {
  RowJob job;
  job.path = cells.directory + cells.file_name;
  job.target_code = AspectCodeOfRow(cells.version, cells.target_name);
  job.last_code = LastAspectCodeOfRow(cells.version);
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

  if (!File::Open(job.path, AccessMode::kRead)) {
    outcome.kind = RowOutcome::Kind::kCannotOpen;
    return outcome;
  }
  // A name from the other version's table, or typed by hand: no code derived from it may reach
  // the file, so the engine is not called at all.
  if (job.target_code < 0 || job.target_code > job.last_code) {
    outcome.kind = RowOutcome::Kind::kInvalidTarget;
    return outcome;
  }
  if (show_phase) {
    show_phase(RowPhase::kOpened);
  }

  ConversionJob conversion;
  conversion.path = job.path;
  conversion.target_aspect = job.target_code;
  conversion.flags = job.flags;
  conversion.progress_words = EngineProgressWords();
  if (show_phase) {
    show_phase(RowPhase::kEngineStart);
  }
  // A stop asked for meanwhile: the row is not handed to the engine, which would first create a
  // backup file for it.
  if (stop.load()) {
    outcome.kind = RowOutcome::Kind::kAborted;
    return outcome;
  }
  auto video = File::Open(job.path, AccessMode::kReadWrite);
  if (!video) {
    outcome.rc = RC_OPEN_FAILED;  // as the engine answers a video it cannot open
  } else {
    outcome.rc = KeepLastWriteTime(*video, job.keep_update_time, [&] {
      return RewriteAspect(*video, conversion, hooks, header_search_limit);
    });
  }
  outcome.aborted = stop.load();
  outcome.fail_position = conversion.fail_position;
  outcome.headers_left = conversion.headers_left;
  outcome.codec = conversion.codec;
  outcome.backup_path = conversion.backup_path;
  return outcome;
}

}  // namespace quadrel::app
