// The modal forms (the result window, the about box): dialog boxes built from a template without
// controls, whose procedure creates its controls itself, sizes the box in pixels and places it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>

namespace quadrel::win32 {

// Runs a modal dialog box of `style` over `owner`; `procedure` gets `parameter` with
// WM_INITDIALOG. Returns what the box ended with (EndDialog), or -1 when it could not be made.
INT_PTR RunModalDialog(HWND owner, DWORD style, DLGPROC procedure, LPARAM parameter);

// Sizes `dialog` to a client area of `width` x `height` design pixels at its monitor's scale,
// and places it: centred over its owner the first time (`place` empty), where it was left
// afterwards.
void PlaceDialog(HWND dialog, int width, int height, const std::optional<POINT>& place);

// Where `dialog` stands now, for the next time it is shown.
POINT DialogPlace(HWND dialog);

}  // namespace quadrel::win32
