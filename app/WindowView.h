// What the window model asks of a window program: its main window's controls, the message box,
// the result window, the clipboard, and a way onto its user-interface thread. Each window program
// implements it over its own toolkit (gui/: Qt; win32/: the Windows API). Every function but
// Post is called on the user-interface thread. Texts are UTF-8.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quadrel::app {

class WindowView {
public:
  virtual ~WindowView() = default;

  // A message box over the main window; returns once the user has closed it.
  virtual void ShowMessage(const std::string& text) = 0;

  // The result window's memo: emptied at the start of a run, two lines per row as each ends.
  virtual void ClearResults() = 0;
  virtual void AppendResult(const std::string& file_name, const std::string& status) = 0;
  // Shows the result window modally; returns once it is closed. Its button empties the list.
  virtual void ShowResultWindow() = 0;

  // Panels 0 and 1 of StatusBar1, and the position of ProgressBar1 (0 to 100).
  virtual void SetPanelText(int panel, const std::string& text) = 0;
  virtual void SetProgress(int percent) = 0;

  // Empties the clipboard, then puts `text` on it as plain text ("\n" between lines).
  virtual void SetClipboardText(const std::string& text) = 0;

  // The input mode: PnlEasy shown in automatic mode, PnlPro and an enabled S1 in manual mode.
  virtual void ShowMode(bool manual) = 0;
  // Empties ComboBox1 (its list and its text) and fills its list with `names`, whose positions
  // are their codes. Filling it is no change of the user's.
  virtual void SetTargetChoices(const std::vector<std::string>& names) = 0;

  // Processes the window's pending events, from inside a handler that waits (the open retries).
  virtual void ProcessEvents() = 0;

  // Runs `task` on the user-interface thread soon, after the tasks posted before it. Any thread
  // may call it. A task posted after the view is gone is dropped.
  virtual void Post(std::function<void()> task) = 0;

  // A run of execute or restore has ended, its result window shown and closed.
  virtual void RunFinished() {}
};

}  // namespace quadrel::app
