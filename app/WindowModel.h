// The main window of a window program, without its toolkit: what both window programs (gui/ on
// Qt, win32/ on the Windows API) do, while they only draw it and pass the user's commands on.
//
// It holds the process-wide state (the busy flag, the abort flag, the header search limit, the
// two switches, the input mode), reads and writes the settings file, takes dropped files and
// folders into rows, plans and changes targets, and runs execute and restore over the rows.
//
// Everything here is called on the user-interface thread. Execute and restore hand one row at a
// time to a worker thread and go on with the next row when its result comes back (through
// WindowView::Post), so the window stays responsive and the list may change during a run: rows
// are found again by their identity. The flags, the limit and the switches are atomics so that
// the worker may read them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Rows.h"
#include "app/RunHooks.h"
#include "app/WindowView.h"
#include "app/Worker.h"

namespace quadrel::app {

// A window's top left corner on the screen.
struct WindowPosition {
  int32_t top = 0;
  int32_t left = 0;
};

class WindowModel {
public:
  struct Options {
    std::string settings_path;  // full path of "quadrel.ini"
    // Waits between open attempts of a dropped file; empty: sleep the given milliseconds.
    std::function<void(uint32_t ms)> open_wait;
    // Called on the worker thread at each matched header of a conversion, with the video's path,
    // before the header's byte changes. For tests: holds a run at a known point.
    std::function<void(const std::string& path)> on_match;
  };

  // `view` and `rows` must outlive the model.
  WindowModel(WindowView& view, RowStore& rows, Options options);
  // Stops a run and waits for its worker (Close).
  ~WindowModel();
  WindowModel(const WindowModel&) = delete;
  WindowModel& operator=(const WindowModel&) = delete;

  // --- Start and end ---------------------------------------------------------------------------
  // The settings file read at start: the limit and the switches taken from it. The window's
  // place when there is a file; nullopt when there is none (the window is then centred).
  std::optional<WindowPosition> LoadSettings();
  // The caption of the area search's menu item, with the header search limit.
  std::string AreaSearchCaption() const;
  // Stops a run: a conversion at the engine's next step, a restore after its current file; what
  // the worker sends back afterwards is dropped. The window calls it before it goes.
  void Close();
  // Writes the settings file at exit, with the window's place; a message names the file when it
  // cannot be written.
  void SaveSettings(WindowPosition position);

  // --- The list --------------------------------------------------------------------------------
  // Takes in the files and folders in the given order (UTF-8 paths): each opened, analysed and
  // listed before the next; a DVD-Video folder (or the folder above one) becomes a row per title
  // set. What cannot be taken in gets a message box and no row.
  void TakeIn(const std::vector<std::string>& paths);
  // Adds a row at the end of the list with a new identity.
  RowId AddRow(const Row& row);

  // --- Commands --------------------------------------------------------------------------------
  void Execute();     // E1: converts every row in list order, rows added during the run included
  void Restore();     // N1: every row's video back from its backup file
  void SwitchMode();  // M1: automatic <-> manual, unless busy
  // S1: offers the targets of the one selected row's version in ComboBox1.
  void OfferTargets();
  // ComboBox1's text changed by the user: it becomes the first selected row's target.
  void ChooseTarget(const std::string& name);
  // The Delete key: removes the selected rows.
  void DeleteSelectedRows();
  // The Escape key: the message, then the abort flag is set.
  void Escape();
  // The result window's button: the list is emptied.
  void ResultAcknowledged();

  // --- State -----------------------------------------------------------------------------------
  bool Busy() const { return busy_.load(); }
  void SetBusy(bool busy) { busy_.store(busy); }
  bool AbortRequested() const { return abort_requested_.load(); }
  void SetAbortRequested(bool abort) { abort_requested_.store(abort); }
  int32_t HeaderSearchLimit() const { return header_search_limit_.load(); }
  bool KeepUpdateTime() const { return keep_update_time_.load(); }
  void SetKeepUpdateTime(bool keep) { keep_update_time_.store(keep); }
  bool AreaSearchOn() const { return area_search_.load(); }
  void SetAreaSearch(bool on) { area_search_.store(on); }
  bool ManualMode() const { return manual_mode_; }
  const std::string& SettingsFilePath() const { return options_.settings_path; }
  // What the result window shows: the lines of the last run ("\n" between them).
  std::string ResultText() const;

private:
  // A run of execute or restore, from its start to its result window.
  enum class RunKind { kConvert, kRestore };
  struct Run {
    // Sets the busy flag; it is 0 again however the run ends.
    Run(std::atomic<bool>& busy_flag, RunKind run_kind, uint64_t run_serial);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    std::atomic<bool>& busy;
    const RunKind kind;
    const uint64_t serial;    // tells this run's results from those of an earlier one
    std::set<RowId> taken;    // the rows this run has taken up
    uint32_t start_tick = 0;  // restore: the run's start, for the time estimates
  };

  // WindowRun.cpp
  void StartRun(RunKind kind);
  void ContinueRun();
  void NextRow();
  void StartConvertRow(RowId id, const Row& row);
  void StartRestoreRow(RowId id, const Row& row);
  // Results of the worker, on the user-interface thread; those of a run that has ended are
  // dropped.
  void RowStarted(uint64_t serial, RowId id, const std::string& status);
  void RowFinished(uint64_t serial, RowId id, const std::string& file_name,
                   const std::string& status);
  void ApplyProgress(const ProgressUpdate& update);
  void FinishRun();
  void AppendResult(const std::string& file_name, const std::string& status);
  std::optional<RowId> NextUntakenRow() const;
  // Runs `task` on the user-interface thread, unless the model is gone by then.
  void PostToWindow(std::function<void()> task);
  ProgressPoster::Deliver ProgressDelivery();

  WindowView& view_;
  RowStore& rows_;
  Options options_;
  RowId next_row_id_ = 1;
  bool manual_mode_ = false;
  std::vector<std::string> result_lines_;

  std::atomic<bool> busy_{false};
  std::atomic<bool> abort_requested_{false};
  std::atomic<int32_t> header_search_limit_{256};
  std::atomic<bool> keep_update_time_{true};
  std::atomic<bool> area_search_{false};

  std::unique_ptr<Run> run_;
  uint64_t next_run_serial_ = 1;
  // Held by the tasks posted to the window: a task whose model is gone does nothing.
  std::shared_ptr<WindowModel*> alive_ = std::make_shared<WindowModel*>(this);
  Worker worker_;  // last: gone first, its tasks run or dropped before the rest goes
};

}  // namespace quadrel::app
