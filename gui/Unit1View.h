// What the window model asks of TForm1: its controls, message boxes, result window and
// clipboard, and the way onto its thread (queued calls on the window).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/WindowView.h"
#include "gui/Unit1.h"

namespace quadrel::gui {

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
  // A queued call on the window: dropped when the window is gone before it is delivered.
  void Post(std::function<void()> task) override;
  void RunFinished() override;

private:
  TForm1& form_;
};

}  // namespace quadrel::gui
