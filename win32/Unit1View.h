// What the window model asks of TForm1 (its controls, message boxes, result window, clipboard,
// and messages posted onto its thread), and the model's rows kept in ListView1: one item per
// row, the row's identity in the item's lParam.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/Rows.h"
#include "app/WindowView.h"
#include "win32/Unit1.h"

namespace quadrel::win32 {

// Posted to the main window when the worker has handed on something to run on its thread.
inline constexpr UINT kRunPostedMessage = WM_APP + 1;
// Posted to the main window to take in the files named on the command line.
inline constexpr UINT kTakeInArgumentsMessage = WM_APP + 2;

class TForm1::View : public app::WindowView {
public:
  explicit View(TForm1& form) : form_(form) {}

  void ShowMessage(const std::string& text) override;
  void ClearResults() override;
  void AppendResult(const std::string& file_name, const std::string& status) override;
  void ShowResultWindow() override;
  void SetPanelText(int panel, const std::string& text) override;
  void SetProgress(int percent) override;
  void SetClipboardText(const std::string& text) override;
  void ShowMode(bool manual) override;
  void SetTargetChoices(const std::vector<std::string>& names) override;
  void ProcessEvents() override;
  // Queued for the window, which a posted message wakes; a window gone takes its queue with it.
  void Post(std::function<void()> task) override;

private:
  TForm1& form_;
};

class TForm1::ListViewRows : public app::RowStore {
public:
  explicit ListViewRows(HWND list) : list_(list) {}

  size_t RowCount() const override;
  app::RowId RowIdAt(size_t index) const override;
  std::optional<app::Row> FindRow(app::RowId id) const override;
  void AddRow(app::RowId id, const app::Row& row) override;
  void SetCell(app::RowId id, app::Column column, const std::string& text) override;
  void RemoveRows(const std::vector<app::RowId>& ids) override;
  void ClearRows() override;
  std::vector<app::RowId> SelectedRows() const override;

private:
  // The item of the row; -1 when there is none.
  int IndexOf(app::RowId id) const;
  std::wstring ItemText(int index, int column) const;

  HWND list_;
  // H.264 and HEVC rows: the picture's size, which the list does not show.
  std::map<app::RowId, std::pair<uint32_t, uint32_t>> pictures_;
};

}  // namespace quadrel::win32
