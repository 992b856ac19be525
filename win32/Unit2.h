// TForm2, the result window: the outcome of the last run, one file name and one status per row.
// It has no close box; its button "了解" closes it and empties the main window's list. Escape
// closes it as well and leaves the list as it is.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace quadrel::win32 {

class TForm2 {
public:
  // `button1_click` empties the main window's list.
  explicit TForm2(std::function<void()> button1_click);
  ~TForm2();
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  // Memo1's lines, kept between the showings.
  void ClearLines() { lines_.clear(); }
  void AppendLine(const std::string& line);

  // Shows the window modally over `owner`; returns once it is closed.
  void ShowModal(HWND owner);

private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  void FormCreate(HWND dialog);
  void Layout();
  void Button1Click();
  void Close();

  std::function<void()> button1_click_;
  std::wstring lines_;  // "\r\n" after each line
  std::optional<POINT> place_;
  HWND dialog_ = nullptr;
  HWND Memo1 = nullptr;
  HWND Button1 = nullptr;
  HFONT font_ = nullptr;
  HBRUSH cream_ = nullptr;
};

}  // namespace quadrel::win32
