// Sizes and fonts of the forms at the monitor's scale. The forms are designed in pixels at 96
// dots per inch; on a monitor of another scale every size is scaled, and a window moved to
// another monitor is scaled again (the program is per-monitor DPI aware, see quadrel.manifest).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace quadrel::win32 {

inline constexpr UINT kDesignDpi = 96;

// The scale of the monitor the window is on, in dots per inch (the system's on Windows that
// cannot tell it per window).
UINT WindowDpi(HWND window);

// A design size in pixels at `dpi`.
int Scaled(int design, UINT dpi);

// The forms' font, Tahoma, at a character height of `pixels` design pixels. Where Tahoma has no
// glyph (Japanese), the system's font linking takes one from a font that has it.
HFONT MakeFormFont(int pixels, UINT dpi);

// Sets the font of `window` and of every child window of it.
void SetFontOfAll(HWND window, HFONT font);

// Moves `window` to the rectangle WM_DPICHANGED suggests (`suggested`, the message's lParam), as
// it has moved to a monitor of another scale.
void MoveToSuggested(HWND window, LPARAM suggested);

// A window rectangle for a client area of `width` x `height` pixels.
SIZE OuterSize(int width, int height, DWORD style, DWORD ex_style, bool menu, UINT dpi);

// The top left corner that centres a window of `size` over `owner` (or on the work area of the
// monitor it is on, when `owner` is null), kept on that work area.
POINT CentredPosition(SIZE size, HWND owner, HWND window);

}  // namespace quadrel::win32
