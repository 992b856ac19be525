// TAboutBox, the version information opened from the help menu.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>

namespace quadrel::win32 {

class TAboutBox {
public:
  TAboutBox() = default;
  TAboutBox(const TAboutBox&) = delete;
  TAboutBox& operator=(const TAboutBox&) = delete;

  // Shows the box modally over `owner`; returns once OKButton (or Escape) has closed it.
  void ShowModal(HWND owner);

private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  void FormCreate(HWND dialog);
  void Build(UINT dpi);

  std::optional<POINT> place_;
  HWND dialog_ = nullptr;
  HWND Panel1 = nullptr;
  HWND ProgramIcon = nullptr;
  HWND ProductName = nullptr;
  HWND Version = nullptr;
  HWND Comments = nullptr;
  HWND OKButton = nullptr;
  HFONT font_ = nullptr;
  HICON icon_ = nullptr;
};

}  // namespace quadrel::win32
