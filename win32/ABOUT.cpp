/*
 * Shows a modal about box whose controls are made in code and laid out from a table of design
 * sizes. ShowModal blocks in RunModalDialog; WM_INITDIALOG ties the dialog to its object and has
 * FormCreate make the controls without a size, then Build gives them font, icon and place. Build
 * runs again on each WM_DPICHANGED, so everything that depends on the scale belongs there. The
 * position is kept in place_ when the box closes and used at the next showing, while font and icon
 * live for one showing.
 */
#include "win32/ABOUT.h"

#include "app/Message.h"
#include "app/WindowTexts.h"
#include "win32/Dialog.h"
#include "win32/Display.h"
#include "win32/Resources.h"
#include "win32/Text.h"

namespace quadrel::win32 {
namespace {

constexpr int kClientWidth = 298;
constexpr int kClientHeight = 213;

// A control's design place and size.
struct Design {
  int x, y, width, height;
};
// Counted from the dialog's client corner, not from Panel1: the controls are all children of the
// dialog itself.
constexpr Design kPanel1 = {8, 8, 281, 161};
constexpr Design kProgramIcon = {16, 16, 65, 57};  // 8,8 inside the panel
constexpr Design kProductName = {96, 24, 150, 16};
constexpr Design kVersion = {96, 43, 150, 16};
constexpr Design kComments = {16, 120, 265, 40};
constexpr Design kOkButton = {111, 180, 75, 25};

void Place(HWND control, const Design& design, UINT dpi) {
  MoveWindow(control, Scaled(design.x, dpi), Scaled(design.y, dpi), Scaled(design.width, dpi),
             Scaled(design.height, dpi), TRUE);
}

}  // namespace

void TAboutBox::ShowModal(HWND owner) {
  RunModalDialog(owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, DialogProc,
                 reinterpret_cast<LPARAM>(this));
  // The dialog is gone by now, so nothing uses the font or icon any more. Both are reset to null
  // because Build takes a non-null handle for one it has to release.
  DeleteObject(font_);
  font_ = nullptr;
  if (icon_ != nullptr) {
    DestroyIcon(icon_);
    icon_ = nullptr;
  }
}

void TAboutBox::FormCreate(HWND dialog) {
  dialog_ = dialog;
  SetWindowTextW(dialog, Widen(app::Translate(app::text::kAboutCaption)).c_str());
  const auto child = [dialog](const wchar_t* type, const std::wstring& text, DWORD style,
                              int id = 0) {
    return CreateWindowExW(0, type, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, dialog,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  };
  // Raised inner and lowered outer bevel: an etched frame.
  Panel1 = child(L"STATIC", L"", SS_ETCHEDFRAME);
  ProgramIcon = child(L"STATIC", L"", SS_ICON | SS_REALSIZECONTROL);
  ProductName = child(L"STATIC", Widen(app::text::kProgramName), SS_LEFT);
  Version = child(L"STATIC", Widen(app::text::kAboutVersion), SS_LEFT);
  Comments = child(L"STATIC", Widen(app::Translate(app::text::kAboutComments)), SS_LEFT);
  OKButton = child(L"BUTTON", Widen(app::text::kOk), WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
  PlaceDialog(dialog, kClientWidth, kClientHeight, place_);
  // The scale is read after PlaceDialog, which may have put the box on another monitor.
  Build(WindowDpi(dialog));
  SetFocus(OKButton);
}

// The controls don't own the font or the icon, so the new one is handed over before the old one is
// destroyed; the other order would leave them drawing with a dead handle.
void TAboutBox::Build(UINT dpi) {
  const HFONT former = font_;
  font_ = MakeFormFont(11, dpi);
  SetFontOfAll(dialog_, font_);
  if (former != nullptr) {
    DeleteObject(former);
  }
  const HICON former_icon = icon_;
  icon_ = static_cast<HICON>(LoadImageW(
      GetModuleHandleW(nullptr), MAKEINTRESOURCEW(QUADREL_PROGRAM_ICON), IMAGE_ICON,
      Scaled(kProgramIcon.width, dpi), Scaled(kProgramIcon.width, dpi), LR_DEFAULTCOLOR));
  SendMessageW(ProgramIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon_), 0);
  if (former_icon != nullptr) {
    DestroyIcon(former_icon);
  }
  Place(Panel1, kPanel1, dpi);
  Place(ProgramIcon, kProgramIcon, dpi);
  Place(ProductName, kProductName, dpi);
  Place(Version, kVersion, dpi);
  Place(Comments, kComments, dpi);
  Place(OKButton, kOkButton, dpi);
}

INT_PTR CALLBACK TAboutBox::DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // Stored before FormCreate, so that messages sent while it runs already find the object.
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    reinterpret_cast<TAboutBox*>(lparam)->FormCreate(dialog);
    return FALSE;  // the focus is set: on the button
  }
  auto* box = reinterpret_cast<TAboutBox*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // Some messages arrive before WM_INITDIALOG, when no object is stored yet.
  if (box == nullptr) {
    return FALSE;
  }
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        // Read before EndDialog, while the window still stands where the user left it.
        box->place_ = DialogPlace(dialog);
        EndDialog(dialog, LOWORD(wparam));
        return TRUE;
      }
      return FALSE;
    case WM_DPICHANGED: {
      MoveToSuggested(dialog, lparam);
      box->Build(HIWORD(wparam));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace quadrel::win32
