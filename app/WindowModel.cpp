// The window model's start and end, its list and its smaller commands; the runs are in
// WindowRun.cpp.
#include "app/WindowModel.h"

#include <utility>

#include "app/DvdRows.h"
#include "app/FileIntake.h"
#include "app/ResultTexts.h"
#include "app/Settings.h"
#include "app/WindowTexts.h"
#include "core/Analysis.h"
#include "core/base/TextFormat.h"

namespace quadrel::app {

// Builds the window model from a view, a row store and options, and handles the calls that need no
// worker task. Settings pass between the file and the atomics, which worker tasks also read.
// Dropped paths become rows through AddRow, and the target commands then change cells of selected
// rows. Close ties this to the runs: it raises the abort flag, waits for the worker and drops the
// current run.
WindowModel::WindowModel(WindowView& view, RowStore& rows, Options options)
    : view_(view), rows_(rows), options_(std::move(options)) {}

WindowModel::~WindowModel() {
  Close();
}

// The limit and the busy flag are reset even when there is no file, while the two switches then
// keep the values they already had.
std::optional<WindowPosition> WindowModel::LoadSettings() {
  header_search_limit_ = 256;
  busy_ = false;
  const auto settings = LoadWindowSettings(options_.settings_path);
  if (!settings) {
    return std::nullopt;
  }
  header_search_limit_ = settings->header_search_limit;
  keep_update_time_ = settings->keep_update_time;
  area_search_ = settings->area_search;
  return WindowPosition{settings->top, settings->left};
}

std::string WindowModel::AreaSearchCaption() const {
  return Format(Translate(text::kAreaSearchLimitItem).c_str(),
                static_cast<int>(header_search_limit_.load()));
}

void WindowModel::Close() {
  // Raised before the wait, because a running conversion reads this flag; otherwise the wait would
  // last until that row was finished.
  abort_requested_ = true;
  worker_.WaitForDone();
  // With run_ empty, RowStarted, RowFinished and ApplyProgress return at once, so results still
  // queued touch neither the rows nor the view.
  run_.reset();  // what the worker posted meanwhile is dropped
}

void WindowModel::SaveSettings(WindowPosition position) {
  WindowSettings settings;
  settings.top = position.top;
  settings.left = position.left;
  settings.header_search_limit = header_search_limit_;
  settings.keep_update_time = keep_update_time_;
  settings.area_search = area_search_;
  if (!SaveWindowSettings(options_.settings_path, settings)) {
    view_.ShowMessage(
        Format(Translate(text::kCannotWriteSettings).c_str(), options_.settings_path.c_str()));
  }
}

RowId WindowModel::AddRow(const Row& row) {
  // Identities start at 1 and only count up, so the number of a deleted row is not given to a
  // later one and a run's set of taken rows stays valid.
  const RowId id = next_row_id_++;
  rows_.AddRow(id, row);
  return id;
}

void WindowModel::TakeIn(const std::vector<std::string>& paths) {
  OpenHooks hooks;
  hooks.before_wait = [this] { view_.ProcessEvents(); };
  hooks.on_failed_attempt = [this](uint32_t failures) {
    view_.SetPanelText(0, OpenAttemptText(failures));
  };
  if (options_.open_wait) {
    hooks.wait = options_.open_wait;
  }
  for (const std::string& path : paths) {
    // A DVD-Video folder (or the folder above one): a row per title set.
    if (const auto disc = TakeInDisc(path, hooks)) {
      view_.SetPanelText(0, std::string());
      view_.SetPanelText(1, std::string());
      if (!disc->message.empty()) {
        view_.ShowMessage(disc->message);
      }
      for (const RowTexts& cells : disc->rows) {
        AddRow(Row{cells});
      }
      continue;
    }
    OpenResult opened = OpenWithRetry(path.c_str(), hooks);
    // A failed open attempt writes to panel 0, so the panels are cleared before any message box
    // appears.
    view_.SetPanelText(0, std::string());
    view_.SetPanelText(1, std::string());
    const IntakeResult result = FinishIntake(opened, path);
    if (!result.listed) {
      view_.ShowMessage(result.message);
      continue;
    }
    AddRow(Row{result.row, result.picture_width, result.picture_height});
  }
}

void WindowModel::SwitchMode() {
  if (busy_) {
    view_.ShowMessage(Translate(text::kBusy));
    return;
  }
  // Busy while the view changes its controls, so an Execute, Restore or SwitchMode raised from
  // inside ShowMode is refused.
  busy_ = true;
  manual_mode_ = !manual_mode_;
  view_.ShowMode(manual_mode_);
  busy_ = false;
}

void WindowModel::OfferTargets() {
  const std::vector<RowId> selected = rows_.SelectedRows();
  const std::optional<Row> row =
      selected.size() == 1 ? rows_.FindRow(selected.front()) : std::nullopt;
  if (!row) {
    view_.ShowMessage(Translate(text::kSelectOneRow));
    return;
  }
  // The list position of a name is its code.
  view_.SetTargetChoices(
      ManualTargetNames(row->cells[kColumnVersion], row->picture_width, row->picture_height));
}

void WindowModel::ChooseTarget(const std::string& name) {
  const std::vector<RowId> selected = rows_.SelectedRows();
  if (selected.empty()) {
    view_.ShowMessage(Translate(text::kNothingSelected));
    return;
  }
  // With several rows selected only the first is changed; its status cell is rewritten to match
  // the new target.
  rows_.SetCell(selected.front(), kColumnTargetAspect, name);
  rows_.SetCell(selected.front(), kColumnStatus, ManualTargetText(name));
}

void WindowModel::DeleteSelectedRows() {
  rows_.RemoveRows(rows_.SelectedRows());
}

void WindowModel::Escape() {
  view_.ShowMessage(Translate(text::kEscape));
  abort_requested_ = true;
}

void WindowModel::ResultAcknowledged() {
  rows_.ClearRows();
}

std::string WindowModel::ResultText() const {
  std::string text;
  // The line break goes before every line but the first, so "a.mpg" and "done" give "a.mpg\ndone"
  // with no break at the end.
  for (size_t i = 0; i < result_lines_.size(); ++i) {
    text += (i == 0 ? "" : "\n") + result_lines_[i];
  }
  return text;
}

}  // namespace quadrel::app
