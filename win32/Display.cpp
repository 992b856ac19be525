/*
 * Converts design pixels to a monitor's scale and works out fonts, outer sizes and positions from
 * them. WindowDpi supplies the scale that the other functions take as `dpi`, so a caller reads it
 * once and passes it on. Functions that older systems lack are looked up by name once, kept in a
 * static, and replaced by a system-wide equivalent when absent.
 */
#include "win32/Display.h"

#include <algorithm>

namespace quadrel::win32 {
namespace {

// Functions of Windows 10 1607 and later, looked up so that the program still starts on older
// systems, where the system's scale serves instead.
template <typename Function>
Function User32Function(const char* name) {
  // No reference is taken on the module, so there is none to give back.
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 != nullptr
             ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
             : nullptr;
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

BOOL CALLBACK SetFontOfChild(HWND child, LPARAM font) {
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
  return TRUE;
}

}  // namespace

UINT WindowDpi(HWND window) {
  static const auto get_dpi = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (get_dpi != nullptr && window != nullptr) {
    if (const UINT dpi = get_dpi(window); dpi != 0) {
      return dpi;
    }
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // If neither query gives a usable value, the design scale leaves sizes as they are.
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

// MulDiv rounds to the nearest: 298 at 120 dpi is 372.5 and becomes 373.
int Scaled(int design, UINT dpi) {
  return MulDiv(design, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

// The caller owns the font and must delete it, after the controls have been given another or are
// gone.
HFONT MakeFormFont(int pixels, UINT dpi) {
  LOGFONTW font{};
  font.lfHeight = -Scaled(pixels, dpi);  // negative: the character height, not the cell's
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  lstrcpynW(font.lfFaceName, L"Tahoma", LF_FACESIZE);
  return CreateFontIndirectW(&font);
}

void SetFontOfAll(HWND window, HFONT font) {
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // EnumChildWindows also visits children of children, so controls inside a panel are reached.
  EnumChildWindows(window, SetFontOfChild, reinterpret_cast<LPARAM>(font));
}

void MoveToSuggested(HWND window, LPARAM suggested) {
  const auto* rect = reinterpret_cast<const RECT*>(suggested);
  SetWindowPos(window, nullptr, rect->left, rect->top, rect->right - rect->left,
               rect->bottom - rect->top, SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE OuterSize(int width, int height, DWORD style, DWORD ex_style, bool menu, UINT dpi) {
  static const auto adjust = User32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
  RECT rect{0, 0, width, height};
  if (adjust != nullptr) {
    adjust(&rect, style, menu ? TRUE : FALSE, ex_style, dpi);
  } else {
    AdjustWindowRectEx(&rect, style, menu ? TRUE : FALSE, ex_style);
  }
  // The adjusted rectangle starts left of and above 0,0 by the frame, so the size is the
  // difference of its edges, not right and bottom.
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// An owner from 100 to 900 and a width of 300 give 100 + (800 - 300) / 2 = 350. With the owner at
// -200 to 200 the result, -150, is moved to the work area's left edge at 0.
POINT CentredPosition(SIZE size, HWND owner, HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : window, MONITOR_DEFAULTTONEAREST),
                  &monitor);
  const RECT area = monitor.rcWork;
  RECT over = area;
  if (owner != nullptr) {
    GetWindowRect(owner, &over);
  }
  POINT position{over.left + (over.right - over.left - size.cx) / 2,
                 over.top + (over.bottom - over.top - size.cy) / 2};
  // A window larger than the area keeps its top left corner on it, so its title can be reached.
  position.x = std::max(std::min(position.x, area.right - size.cx), area.left);
  // The maximum is taken last so that the top edge wins when the window is taller than the area.
  position.y = std::max(std::min(position.y, area.bottom - size.cy), area.top);
  return position;
}

}  // namespace quadrel::win32
