// TForm1's runs: execute (E1Click) and restore (N1Click).
//
// A run walks the list on the user-interface thread and hands one row at a time to the worker
// thread; when the row's result comes back it writes the row's status and takes the next row.
// Rows are remembered by their identity, so a row deleted meanwhile gets no status and no other
// row gets its status, and rows added meanwhile are taken in turn. What the row is (path, target,
// switches) is read when the run reaches it.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTreeWidget>

#include <exception>
#include <utility>

#include "core/io/Clock.h"
#include "core/undo/Restore.h"
#include "gui/DvdRows.h"
#include "gui/FileIntake.h"
#include "gui/QtEngineHooks.h"
#include "gui/ResultTexts.h"
#include "gui/RowJob.h"
#include "gui/Translation.h"
#include "gui/Unit1.h"
#include "gui/Unit2.h"

namespace quadrel::gui {
namespace {

// The identity is kept as item data in column 0, apart from the visible text. An item without it
// reads as 0.
quint64 RowId(const QTreeWidgetItem* item) {
  return item->data(0, TForm1::kRowIdRole).toULongLong();
}

// Cell texts as the file system names them.
std::string FileSystemText(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

}  // namespace

// The busy flag follows the life of the Run object, so whatever ends a run, an exception included,
// also clears the flag.
TForm1::Run::Run(std::atomic<bool>& busy_flag, RunKind run_kind, quint64 run_serial)
    : busy(busy_flag), kind(run_kind), serial(run_serial) {
  busy.store(true);
}

TForm1::Run::~Run() {
  busy.store(false);
}

// With an empty list, ContinueRun finishes the run within this very click and shows an empty
// result window.
void TForm1::E1Click() {
  if (busy_) {
    ShowMessage(Tr(text::kBusy));
    return;
  }
  StartRun(RunKind::kConvert);
  // A stop asked for in an earlier run must not carry over, or NextRow would mark all rows as
  // aborted.
  abort_requested_ = false;
  Form2->Memo1->clear();
  ContinueRun();
}

void TForm1::N1Click() {
  if (busy_) {
    ShowMessage(Tr(text::kBusy));
    return;
  }
  StartRun(RunKind::kRestore);
  Form2->Memo1->clear();
  SetPanelText(0, QString());
  SetPanelText(1, QString());
  // Taken once for the run, so the elapsed time shown covers the rows already restored too.
  run_->start_tick = TickCount();
  ContinueRun();
}

// run_ must be empty here, which the callers ensure by testing busy_. The new Run sets the flag
// before the assignment destroys the old one, whose destructor would clear it again.
void TForm1::StartRun(RunKind kind) {
  run_ = std::make_unique<Run>(busy_, kind, next_run_serial_++);
}

// Entered for the first row by the click handlers and for each later one by RowFinished.
void TForm1::ContinueRun() {
  try {
    NextRow();
  } catch (...) {
    run_.reset();  // the run ends here; the platform reports what went wrong
    throw;
  }
}

// Hands at most one row to the worker and returns; the loop goes round again only for rows skipped
// after a stop. Restore is tested before the stop flag, so the flag does not skip restore rows.
void TForm1::NextRow() {
  for (;;) {
    QTreeWidgetItem* item = NextUntakenRow();
    if (item == nullptr) {
      FinishRun();
      return;
    }
    // Marked before any work: a skipped row would otherwise be found again on each pass, and the
    // loop would not end.
    run_->taken.insert(RowId(item));
    if (run_->kind == RunKind::kRestore) {
      StartRestoreRow(item);
      return;
    }
    // After a stop the remaining rows are not handed to the engine at all.
    if (abort_requested_) {
      const QString status = Tr(text::kAborted);
      item->setText(kColumnStatus, status);
      AppendResult(item->text(kColumnFileName), status);
      continue;
    }
    StartConvertRow(item);
    return;
  }
}

// Reads the cells and switches here, on the window's thread, and gives the worker copies, since
// widgets may not be touched from another thread. A switch changed during a row takes effect from
// the next one.
void TForm1::StartConvertRow(QTreeWidgetItem* item) {
  RowCells cells;
  // Directory and file name become a path, so they take the file system's encoding; the other
  // cells go over as UTF-8.
  cells.directory = FileSystemText(item->text(kColumnDirectory));
  cells.file_name = FileSystemText(item->text(kColumnFileName));
  cells.version = item->text(kColumnVersion).toStdString();
  cells.target_name = item->text(kColumnTargetAspect).toStdString();
  const RowJob job = MakeRowJob(cells, keep_update_time_, area_search_);
  const auto limit = static_cast<uint32_t>(header_search_limit_.load());
  const quint64 serial = run_->serial;
  const quint64 row_id = RowId(item);
  const QString file_name = item->text(kColumnFileName);
  const auto on_match = options_.on_match;
  const bool disc = IsDiscRow(item->text(kColumnStream).toStdString());

  worker_.start([this, job, limit, serial, row_id, file_name, on_match, disc] {
    ProgressPoster poster(this, [this](const ProgressUpdate& update) { ApplyProgress(update); });
    QtEngineHooks hooks(poster, abort_requested_);
    if (on_match) {
      // The references point into the running closure, which outlives `hooks`.
      hooks.on_match = [&on_match, &job] { on_match(job.path); };
    }
    const auto show_phase = [&poster](RowPhase phase) {
      ProgressUpdate update;
      update.panel0 = Tr(phase == RowPhase::kOpened ? text::kBeforeRun : text::kJustBefore);
      poster.Post(std::move(update));
    };
    QString status;
    // A std::exception becomes the row's status text, so the run goes on with the next row.
    try {
      if (disc) {
        status = QString::fromStdString(
            PerformDiscRowJob(job, hooks, limit, abort_requested_, show_phase));
      } else {
        const RowOutcome outcome = PerformRowJob(job, hooks, limit, abort_requested_, show_phase);
        status = QString::fromStdString(ConvertStatusText(outcome));
      }
    } catch (const std::exception& error) {
      status = QString::fromLocal8Bit(error.what());
    }
    // Reached after success and after a caught error alike. Without this call the next row would
    // not start and busy_ would stay set.
    PostRowFinished(serial, row_id, file_name, status);
  });
}

void TForm1::StartRestoreRow(QTreeWidgetItem* item) {
  // The two cells are joined as they are, so the directory text must end with its separator.
  const std::string path =
      FileSystemText(item->text(kColumnDirectory) + item->text(kColumnFileName));
  const quint64 serial = run_->serial;
  const quint64 row_id = RowId(item);
  const QString file_name = item->text(kColumnFileName);
  // Copied because run_ belongs to the window's thread and is not to be read from the worker.
  const uint32_t start_tick = run_->start_tick;
  const bool disc = IsDiscRow(item->text(kColumnStream).toStdString());

  worker_.start([this, path, serial, row_id, file_name, start_tick, disc] {
    ProgressPoster poster(this, [this](const ProgressUpdate& update) { ApplyProgress(update); });
    RestoreCallbacks callbacks;
    callbacks.started = [this, serial, row_id](uint64_t) {
      QMetaObject::invokeMethod(
          this, [this, serial, row_id] { RowStarted(serial, row_id, Tr(text::kRestoring)); },
          Qt::QueuedConnection);
    };
    callbacks.line = [&poster, start_tick](uint64_t line, uint64_t line_count) {
      // The division drops the fraction: a difference of 2999 gives 2.
      const uint32_t elapsed = (TickCount() - start_tick) / 1000;
      const RestoreProgress progress = MakeRestoreProgress(line, line_count, elapsed);
      ProgressUpdate update;
      update.progress = static_cast<int>(progress.percent);
      update.panel0 = QString::fromStdString(progress.status_text);
      // Without a time text panel1 stays unset, and ApplyProgress leaves the second panel as it
      // was.
      if (progress.time_text) {
        update.panel1 = QString::fromStdString(*progress.time_text);
      }
      poster.Post(std::move(update));
    };
    QString status;
    try {
      status =
          QString::fromStdString(disc ? RestoreDiscRow(path, callbacks)
                                      : RestoreStatusText(RestoreFile(path, callbacks).status));
    } catch (const std::exception& error) {
      status = QString::fromLocal8Bit(error.what());
    }
    PostRowFinished(serial, row_id, file_name, status);
  });
}

// From the worker: hands a row's outcome to the window's thread.
void TForm1::PostRowFinished(quint64 serial, quint64 row_id, const QString& file_name,
                             const QString& status) {
  // Queued calls from one thread to one object arrive in the order posted, so a RowStarted posted
  // earlier cannot overwrite this final status.
  QMetaObject::invokeMethod(
      this,
      [this, serial, row_id, file_name, status] { RowFinished(serial, row_id, file_name, status); },
      Qt::QueuedConnection);
}

// The serial ties the call to its run: one posted by run 3 is dropped if run 3 has ended, even
// when run 4 is already going.
void TForm1::RowStarted(quint64 serial, quint64 row_id, const QString& status) {
  if (!run_ || run_->serial != serial) {
    return;
  }
  if (QTreeWidgetItem* item = FindRow(row_id)) {
    item->setText(kColumnStatus, status);
  }
}

void TForm1::RowFinished(quint64 serial, quint64 row_id, const QString& file_name,
                         const QString& status) {
  if (!run_ || run_->serial != serial) {
    return;
  }
  // A row deleted meanwhile gets no status, but the result window still tells what happened to
  // its file.
  if (QTreeWidgetItem* item = FindRow(row_id)) {
    item->setText(kColumnStatus, status);
  }
  AppendResult(file_name, status);
  // Only now is the next row taken, which keeps the worker to one row at a time.
  ContinueRun();
}

// Updates that arrive after the run has ended are dropped, or they would refill the panels and the
// progress bar that FinishRun has reset.
void TForm1::ApplyProgress(const ProgressUpdate& update) {
  if (!run_) {
    return;
  }
  if (update.progress) {
    ProgressBar1->setValue(*update.progress);
  }
  if (update.panel0) {
    SetPanelText(0, *update.panel0);
  }
  if (update.panel1) {
    SetPanelText(1, *update.panel1);
  }
}

// The kind is saved because reset() destroys the Run. That also clears busy_, so a new run is
// accepted from then on, before the result window is shown. Only a convert run copies its results
// to the clipboard.
void TForm1::FinishRun() {
  const RunKind kind = run_->kind;
  run_.reset();
  if (kind == RunKind::kConvert) {
    SetPanelText(0, Tr(text::kRewriteFinished));
    ProgressBar1->setValue(0);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(Form2->Memo1->toPlainText());
    ShowResultWindow();
    SetPanelText(0, QString());
    SetPanelText(1, QString());
  } else {
    SetPanelText(0, QString());
    SetPanelText(1, QString());
    ProgressBar1->setValue(0);
    ShowResultWindow();
  }
  emit RunFinished();
}

void TForm1::AppendResult(const QString& file_name, const QString& status) {
  Form2->Memo1->appendPlainText(file_name);
  Form2->Memo1->appendPlainText(status);
}

// Searches by identity because positions shift when rows are deleted. Returns null for a row that
// is gone, which callers must expect.
QTreeWidgetItem* TForm1::FindRow(quint64 row_id) const {
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListView1->topLevelItem(i);
    if (RowId(item) == row_id) {
      return item;
    }
  }
  return nullptr;
}

// Starts from the top each time, so rows added or removed anywhere are allowed for: with rows 5,
// 6, 7 and 5 taken, the answer is 6 whether or not 5 is still listed. An identity must not be
// reused within a run, or the new row would be passed over. Needs a live run_.
QTreeWidgetItem* TForm1::NextUntakenRow() const {
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListView1->topLevelItem(i);
    if (!run_->taken.contains(RowId(item))) {
      return item;
    }
  }
  return nullptr;
}

}  // namespace quadrel::gui
