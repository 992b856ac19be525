/*
 * Runs dialog boxes from a template built in memory that holds no controls, and sizes and places
 * them in pixels. The caller's procedure is expected to call PlaceDialog on WM_INITDIALOG and to
 * keep DialogPlace's answer before closing for the next showing.
 */
#include "win32/Dialog.h"

#include <cstdint>
#include <vector>

#include "win32/Display.h"

namespace quadrel::win32 {

INT_PTR RunModalDialog(HWND owner, DWORD style, DLGPROC procedure, LPARAM parameter) {
  // DLGTEMPLATE, then three empty words: no menu, the dialog class, no title (each set later).
  std::vector<uint16_t> words(sizeof(DLGTEMPLATE) / sizeof(uint16_t) + 3, 0);
  auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words.data());
  dialog->style = style;
  dialog->cdit = 0;
  // Returns only after EndDialog, so the template in `words` outlives its use.
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog, owner, procedure, parameter);
}

void PlaceDialog(HWND dialog, int width, int height, const std::optional<POINT>& place) {
  const UINT dpi = WindowDpi(dialog);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE));
  const SIZE size = OuterSize(Scaled(width, dpi), Scaled(height, dpi), style, ex_style, false, dpi);
  // For a popup window GetParent gives the owner, null if it has none.
  const POINT position = place ? *place : CentredPosition(size, GetParent(dialog), dialog);
  SetWindowPos(dialog, nullptr, position.x, position.y, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

POINT DialogPlace(HWND dialog) {
  RECT rect{};
  GetWindowRect(dialog, &rect);
  return POINT{rect.left, rect.top};
}

}  // namespace quadrel::win32
