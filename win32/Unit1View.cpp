/*
 * Carries out the model's requests as messages to the form's controls, turning its narrow strings
 * into wide ones on the way in and back on the way out. The list control itself is the store of
 * the rows' text; the map beside it holds just the picture sizes, so adding, removing and clearing
 * must keep the two in step. Callers name a row by its id, and its index is looked up afresh for
 * each call, because removing a row shifts those below it. A task from the worker goes through a
 * locked queue and a posted message.
 */
#include "win32/Unit1View.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "win32/Text.h"

namespace quadrel::win32 {

// --- View ----------------------------------------------------------------------------------------

void TForm1::View::ShowMessage(const std::string& text) {
  form_.ShowMessage(text);
}

void TForm1::View::ClearResults() {
  form_.Form2.ClearLines();
}

// One result takes two lines, the name and then its status. They pile up across calls until
// ClearResults.
void TForm1::View::AppendResult(const std::string& file_name, const std::string& status) {
  form_.Form2.AppendLine(file_name);
  form_.Form2.AppendLine(status);
}

void TForm1::View::ShowResultWindow() {
  form_.Form2.ShowModal(form_.form_);
}

void TForm1::View::SetPanelText(int panel, const std::string& text) {
  SendMessageW(form_.StatusBar1, SB_SETTEXTW, static_cast<WPARAM>(panel),
               reinterpret_cast<LPARAM>(Widen(text).c_str()));
}

void TForm1::View::SetProgress(int percent) {
  SendMessageW(form_.ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

// Replaces the clipboard's text, or leaves it alone when another window holds the clipboard open.
// Passing the form to OpenClipboard matters: with no window, EmptyClipboard would leave the
// clipboard without an owner and SetClipboardData would fail.
void TForm1::View::SetClipboardText(const std::string& text) {
  if (!OpenClipboard(form_.form_)) {
    return;
  }
  EmptyClipboard();
  const std::wstring wide = WithCrLf(Widen(text));
  // Counted after the line ends have grown, with the closing null that CF_UNICODETEXT needs: "ab"
  // takes 3 units, 6 bytes.
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* target = GlobalLock(memory)) {
      std::memcpy(target, wide.c_str(), bytes);
      GlobalUnlock(memory);
      // On success the system owns the memory, so it is freed here only on failure.
      if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        GlobalFree(memory);  // the clipboard did not take it
      }
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

// The panels are switched before Layout runs, since Layout picks the panel to size by asking
// whether PnlEasy is visible. A changed item in a menu bar shows only after DrawMenuBar.
void TForm1::View::ShowMode(bool manual) {
  ShowWindow(form_.PnlEasy, manual ? SW_HIDE : SW_SHOW);
  ShowWindow(form_.PnlPro, manual ? SW_SHOW : SW_HIDE);
  EnableMenuItem(form_.MainMenu1, kS1,
                 MF_BYCOMMAND | static_cast<UINT>(manual ? MF_ENABLED : MF_GRAYED));
  DrawMenuBar(form_.form_);
  form_.Layout();
}

void TForm1::View::SetTargetChoices(const std::vector<std::string>& names) {
  // Filling the list sends none of the notifications ComboBox1Change hears.
  SendMessageW(form_.ComboBox1, CB_RESETCONTENT, 0, 0);
  for (const std::string& name : names) {
    SendMessageW(form_.ComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(name).c_str()));
  }
  SetWindowTextW(form_.ComboBox1, L"");
}

// Empties the thread's message queue without waiting, so the window stays alive during a run.
// Commands and keys are handled inside this call, so rows the caller knew of may be gone when it
// returns.
void TForm1::View::ProcessEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the main loop to see
      // Going on would take the quit message just posted out of the queue again, without end.
      return;
    }
    form_.Dispatch(message);
  }
}

void TForm1::View::Post(std::function<void()> task) {
  {
    // The task is queued before the message is posted, so the window finds it on waking. The lock
    // covers the queue alone.
    std::lock_guard<std::mutex> lock(form_.posted_mutex_);
    form_.posted_.push_back(std::move(task));
  }
  PostMessageW(form_.form_, kRunPostedMessage, 0, 0);
}

// --- ListViewRows --------------------------------------------------------------------------------

size_t TForm1::ListViewRows::RowCount() const {
  return static_cast<size_t>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
}

app::RowId TForm1::ListViewRows::RowIdAt(size_t index) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = static_cast<int>(index);
  SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return static_cast<app::RowId>(item.lParam);
}

// A search from the top, -1 meaning before the first item; its cost grows with the list.
int TForm1::ListViewRows::IndexOf(app::RowId id) const {
  LVFINDINFOW find{};
  find.flags = LVFI_PARAM;
  find.lParam = static_cast<LPARAM>(id);
  return static_cast<int>(
      SendMessageW(list_, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

std::wstring TForm1::ListViewRows::ItemText(int index, int column) const {
  // The list copies at most the buffer's length less one: a text that fills it may be longer.
  for (size_t size = 256;; size *= 4) {
    std::wstring text(size, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(size);
    const auto length = static_cast<size_t>(SendMessageW(
        list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    // A text of 254 characters is accepted at size 256. One of 255 fills the buffer just as a cut
    // one would, so it is read again at 1024.
    if (length + 1 < size) {
      text.resize(length);
      return text;
    }
  }
}

// Builds a copy from the cells as shown; changing it does not change the list. Without an entry in
// pictures_, the size fields keep the defaults of app::Row.
std::optional<app::Row> TForm1::ListViewRows::FindRow(app::RowId id) const {
  const int index = IndexOf(id);
  if (index < 0) {
    return std::nullopt;
  }
  app::Row row;
  for (int column = 0; column < app::kColumnCount; ++column) {
    row.cells[static_cast<size_t>(column)] = Narrow(ItemText(index, column));
  }
  if (const auto picture = pictures_.find(id); picture != pictures_.end()) {
    row.picture_width = picture->second.first;
    row.picture_height = picture->second.second;
  }
  return row;
}

// Appends at the end. The status cell becomes the item's own text, which is column 0, so the loop
// fills the others from 1. A width of 0 means no picture size is known, and nothing is stored.
void TForm1::ListViewRows::AddRow(app::RowId id, const app::Row& row) {
  std::wstring caption = Widen(row.cells[app::kColumnStatus]);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = static_cast<int>(RowCount());
  item.pszText = caption.data();
  item.lParam = static_cast<LPARAM>(id);
  const auto index =
      static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  for (int column = 1; column < app::kColumnCount; ++column) {
    std::wstring text = Widen(row.cells[static_cast<size_t>(column)]);
    LVITEMW cell{};
    cell.iSubItem = column;
    cell.pszText = text.data();
    SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&cell));
  }
  if (row.picture_width != 0) {
    pictures_[id] = {row.picture_width, row.picture_height};
  }
}

void TForm1::ListViewRows::SetCell(app::RowId id, app::Column column, const std::string& text) {
  const int index = IndexOf(id);
  // The user can delete rows during a run, so a late update for a missing row is dropped.
  if (index < 0) {
    return;
  }
  std::wstring wide = Widen(text);
  LVITEMW cell{};
  cell.iSubItem = column;
  cell.pszText = wide.data();
  SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&cell));
}

void TForm1::ListViewRows::RemoveRows(const std::vector<app::RowId>& ids) {
  // Runs from the last item up, because a deletion moves the later ones: after item 1 goes, item 2
  // becomes 1, and a loop counting up would skip it.
  for (int index = static_cast<int>(RowCount()) - 1; index >= 0; --index) {
    const app::RowId id = RowIdAt(static_cast<size_t>(index));
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
      SendMessageW(list_, LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
      pictures_.erase(id);
    }
  }
}

void TForm1::ListViewRows::ClearRows() {
  SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  pictures_.clear();
}

// Each search starts after the index given, so the ids come in list order. Ids stay valid when
// rows are removed, which indexes would not.
std::vector<app::RowId> TForm1::ListViewRows::SelectedRows() const {
  std::vector<app::RowId> selected;
  int index = -1;
  while ((index = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(index),
                                                LVNI_SELECTED))) >= 0) {
    selected.push_back(RowIdAt(static_cast<size_t>(index)));
  }
  return selected;
}

}  // namespace quadrel::win32
