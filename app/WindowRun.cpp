// The window model's runs: execute (Execute) and restore (Restore).
//
// A run walks the list on the user-interface thread and hands one row at a time to the worker
// thread; when the row's result comes back it writes the row's status and takes the next row.
// Rows are remembered by their identity, so a row deleted meanwhile gets no status and no other
// row gets its status, and rows added meanwhile are taken in turn. What the row is (path, target,
// switches) is read when the run reaches it.
#include <exception>
#include <utility>

#include "app/DvdRows.h"
#include "app/ResultTexts.h"
#include "app/RowJob.h"
#include "app/WindowModel.h"
#include "core/io/Clock.h"
#include "core/undo/Restore.h"

namespace quadrel::app {

// Keeps a run going as a loop that passes through the window's task queue. Execute or Restore
// creates the Run, NextRow starts one worker task and returns, and the posted RowFinished calls
// ContinueRun for the next row, until FinishRun finds nothing left. The lifetime of the Run object
// is the busy state: its constructor sets the flag and its destructor clears it. Worker tasks work
// on values copied from the row and reach the rows and the view only through PostToWindow.
WindowModel::Run::Run(std::atomic<bool>& busy_flag, RunKind run_kind, uint64_t run_serial)
    : busy(busy_flag), kind(run_kind), serial(run_serial) {
  busy.store(true);
}

// Clearing the flag here covers all ways a run ends: FinishRun, an exception in ContinueRun, and
// Close.
WindowModel::Run::~Run() {
  busy.store(false);
}

void WindowModel::Execute() {
  if (busy_) {
    view_.ShowMessage(Translate(text::kBusy));
    return;
  }
  StartRun(RunKind::kConvert);
  // An Escape pressed earlier may have left the flag set; without this reset NextRow would mark
  // every row as aborted.
  abort_requested_ = false;
  ContinueRun();
}

void WindowModel::Restore() {
  if (busy_) {
    view_.ShowMessage(Translate(text::kBusy));
    return;
  }
  StartRun(RunKind::kRestore);
  view_.SetPanelText(0, std::string());
  view_.SetPanelText(1, std::string());
  run_->start_tick = TickCount();
  ContinueRun();
}

void WindowModel::StartRun(RunKind kind) {
  // run_ must be empty here, hence the busy test in both callers. The new Run is built before the
  // assignment destroys an old one, whose destructor would then clear the busy flag of the new
  // run.
  run_ = std::make_unique<Run>(busy_, kind, next_run_serial_++);
  result_lines_.clear();
  view_.ClearResults();
}

void WindowModel::ContinueRun() {
  try {
    NextRow();
  } catch (...) {
    run_.reset();  // the run ends here; the platform reports what went wrong
    throw;
  }
}

// Starts at most one worker task per call. The loop goes round again only for rows skipped after
// an abort, since these have no worker result to bring the run back here.
void WindowModel::NextRow() {
  for (;;) {
    const std::optional<RowId> id = NextUntakenRow();
    const std::optional<Row> row = id ? rows_.FindRow(*id) : std::nullopt;
    if (!row) {
      FinishRun();
      return;
    }
    // Marked before any work starts, so the next search passes this row whatever its outcome.
    // Without it the same row would be picked for ever.
    run_->taken.insert(*id);
    // Restore rows branch off before the abort test, so the flag does not end a restore run here;
    // Close ends it by dropping run_.
    if (run_->kind == RunKind::kRestore) {
      StartRestoreRow(*id, *row);
      return;
    }
    // After a stop the remaining rows are not handed to the engine at all.
    if (abort_requested_) {
      // If Escape is pressed during row 2 of 5, row 2 gets the status its own job returns and rows
      // 3 to 5 get this one.
      const std::string status = Translate(text::kAborted);
      rows_.SetCell(*id, kColumnStatus, status);
      AppendResult(row->cells[kColumnFileName], status);
      continue;
    }
    StartConvertRow(*id, *row);
    return;
  }
}

void WindowModel::StartConvertRow(RowId id, const Row& row) {
  RowCells cells;
  cells.directory = row.cells[kColumnDirectory];
  cells.file_name = row.cells[kColumnFileName];
  cells.version = row.cells[kColumnVersion];
  cells.target_name = row.cells[kColumnTargetAspect];
  // The switches and the limit are read once per row, so a change made during a run takes effect
  // from the next row on.
  const RowJob job = MakeRowJob(cells, keep_update_time_, area_search_);
  const auto limit = static_cast<uint32_t>(header_search_limit_.load());
  const uint64_t serial = run_->serial;
  const std::string file_name = row.cells[kColumnFileName];
  const bool disc = IsDiscRow(row.cells[kColumnStream]);

  // Everything about the row is captured by value, because the user may edit or delete it while
  // the task runs. The raw this stays valid because Close, called by the destructor, waits for the
  // worker.
  worker_.Start([this, job, limit, serial, id, file_name, disc, deliver = ProgressDelivery()] {
    ProgressPoster poster(deliver);
    RunHooks hooks(poster, abort_requested_);
    if (options_.on_match) {
      hooks.on_match = [this, &job] { options_.on_match(job.path); };
    }
    const auto show_phase = [&poster](RowPhase phase) {
      ProgressUpdate update;
      update.panel0 = Translate(phase == RowPhase::kOpened ? text::kBeforeRun : text::kJustBefore);
      poster.Post(std::move(update));
    };
    std::string status;
    try {
      if (disc) {
        status = PerformDiscRowJob(job, hooks, limit, abort_requested_, show_phase);
      } else {
        status = ConvertStatusText(PerformRowJob(job, hooks, limit, abort_requested_, show_phase));
      }
    } catch (const std::exception& error) {
      // The exception's text becomes the row's status, so RowFinished is still posted and the run
      // moves on to the next row.
      status = error.what();
    }
    PostToWindow(
        [this, serial, id, file_name, status] { RowFinished(serial, id, file_name, status); });
  });
}

void WindowModel::StartRestoreRow(RowId id, const Row& row) {
  // The parts are joined without a separator, so the directory cell has to end with one.
  const std::string path = row.cells[kColumnDirectory] + row.cells[kColumnFileName];
  const uint64_t serial = run_->serial;
  const std::string file_name = row.cells[kColumnFileName];
  const uint32_t start_tick = run_->start_tick;
  const bool disc = IsDiscRow(row.cells[kColumnStream]);

  worker_.Start(
      [this, path, serial, id, file_name, start_tick, disc, deliver = ProgressDelivery()] {
        ProgressPoster poster(deliver);
        RestoreCallbacks callbacks;
        // Called while the worker task runs, so the status change is posted instead of being
        // written to the rows directly.
        callbacks.started = [this, serial, id](uint64_t) {
          PostToWindow([this, serial, id] { RowStarted(serial, id, Translate(text::kRestoring)); });
        };
        callbacks.line = [&poster, start_tick](uint64_t line, uint64_t line_count) {
          // Counted from the start of the run, not of this file; the division drops the remainder,
          // so 2999 gives 2.
          const uint32_t elapsed = (TickCount() - start_tick) / 1000;
          RestoreProgress progress = MakeRestoreProgress(line, line_count, elapsed);
          ProgressUpdate update;
          update.progress = static_cast<int>(progress.percent);
          update.panel0 = std::move(progress.status_text);
          update.panel1 = std::move(progress.time_text);
          poster.Post(std::move(update));
        };
        std::string status;
        try {
          status = disc ? RestoreDiscRow(path, callbacks)
                        : RestoreStatusText(RestoreFile(path, callbacks).status);
        } catch (const std::exception& error) {
          status = error.what();
        }
        PostToWindow(
            [this, serial, id, file_name, status] { RowFinished(serial, id, file_name, status); });
      });
}

void WindowModel::PostToWindow(std::function<void()> task) {
  // The weak pointer is tested when the task runs, on the same thread that destroys the model, so
  // the model cannot vanish between the test and the call.
  view_.Post([alive = std::weak_ptr<WindowModel*>(alive_), task = std::move(task)] {
    if (!alive.expired()) {
      task();
    }
  });
}

ProgressPoster::Deliver WindowModel::ProgressDelivery() {
  return [this](ProgressUpdate update) {
    PostToWindow([this, update = std::move(update)] { ApplyProgress(update); });
  };
}

void WindowModel::RowStarted(uint64_t serial, RowId id, const std::string& status) {
  if (!run_ || run_->serial != serial) {
    return;
  }
  rows_.SetCell(id, kColumnStatus, status);
}

void WindowModel::RowFinished(uint64_t serial, RowId id, const std::string& file_name,
                              const std::string& status) {
  // A result left over from run 1 carries serial 1 and is ignored once run 2 has begun; accepting
  // it would start a second row beside the current one.
  if (!run_ || run_->serial != serial) {
    return;
  }
  // A row deleted meanwhile gets no status, but the result window still tells what happened to
  // its file.
  rows_.SetCell(id, kColumnStatus, status);
  AppendResult(file_name, status);
  ContinueRun();
}

void WindowModel::ApplyProgress(const ProgressUpdate& update) {
  if (!run_) {
    return;
  }
  // A field without a value leaves its control as it is, so a phase update that fills only panel 0
  // does not move the progress bar.
  if (update.progress) {
    view_.SetProgress(*update.progress);
  }
  if (update.panel0) {
    view_.SetPanelText(0, *update.panel0);
  }
  if (update.panel1) {
    view_.SetPanelText(1, *update.panel1);
  }
}

void WindowModel::FinishRun() {
  const RunKind kind = run_->kind;
  // The run ends before the modal result window opens, so the busy flag is already clear while it
  // is shown. The kind is copied first because it goes with the run; result_lines_ stays for
  // ResultText.
  run_.reset();
  if (kind == RunKind::kConvert) {
    view_.SetPanelText(0, Translate(text::kRewriteFinished));
    view_.SetProgress(0);
    view_.SetClipboardText(ResultText());
    view_.ShowResultWindow();
    view_.SetPanelText(0, std::string());
    view_.SetPanelText(1, std::string());
  } else {
    view_.SetPanelText(0, std::string());
    view_.SetPanelText(1, std::string());
    view_.SetProgress(0);
    view_.ShowResultWindow();
  }
  view_.RunFinished();
}

void WindowModel::AppendResult(const std::string& file_name, const std::string& status) {
  result_lines_.push_back(file_name);
  result_lines_.push_back(status);
  view_.AppendResult(file_name, status);
}

std::optional<RowId> WindowModel::NextUntakenRow() const {
  // Searches from the top each time, since rows may come and go between calls. With rows 1, 3 and
  // 4 listed and 1 and 2 taken, it returns 3, then 4.
  for (size_t i = 0; i < rows_.RowCount(); ++i) {
    const RowId id = rows_.RowIdAt(i);
    if (run_->taken.count(id) == 0) {
      return id;
    }
  }
  return std::nullopt;
}

}  // namespace quadrel::app
