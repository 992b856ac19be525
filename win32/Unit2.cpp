/*
 * Shows collected text in a modal dialog whose controls and font are made anew for each showing,
 * while the lines, the brush and the last place stay with the object. The text is copied into the
 * edit control when the dialog is created, so a line appended later waits for the next showing,
 * and what the user types there is not read back. Both ways of closing pass through Close; only
 * the button then calls the callback.
 */
#include "win32/Unit2.h"

#include <utility>

#include "app/Message.h"
#include "app/WindowTexts.h"
#include "win32/Dialog.h"
#include "win32/Display.h"
#include "win32/Text.h"

namespace quadrel::win32 {
namespace {

constexpr int kClientWidth = 385;
constexpr int kClientHeight = 238;
constexpr int kButtonHeight = 25;
constexpr COLORREF kCream = RGB(255, 251, 240);
// Must differ from IDOK and IDCANCEL, as DialogProc looks at the id alone and would take the edit
// field's notifications for a press.
constexpr int kMemoId = 100;

}  // namespace

TForm2::TForm2(std::function<void()> button1_click)
    : button1_click_(std::move(button1_click)), cream_(CreateSolidBrush(kCream)) {}

TForm2::~TForm2() {
  DeleteObject(cream_);
}

void TForm2::AppendLine(const std::string& line) {
  lines_ += Widen(line);
  lines_ += L"\r\n";
}

void TForm2::ShowModal(HWND owner) {
  // A dialog frame with a caption, without the system menu: no close box.
  RunModalDialog(owner, WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_CLIPCHILDREN, DialogProc,
                 reinterpret_cast<LPARAM>(this));
  DeleteObject(font_);  // the controls that used it are gone
  font_ = nullptr;
}

// The controls start without a size; Layout gives them one after PlaceDialog has sized the dialog.
void TForm2::FormCreate(HWND dialog) {
  dialog_ = dialog;
  SetWindowTextW(dialog, Widen(app::Translate(app::text::kResultCaption)).c_str());
  Memo1 = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", lines_.c_str(),
                          WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                              ES_WANTRETURN | ES_NOHIDESEL,
                          0, 0, 0, 0, dialog, reinterpret_cast<HMENU>(kMemoId), nullptr, nullptr);
  Button1 = CreateWindowExW(0, L"BUTTON", Widen(app::Translate(app::text::kAcknowledge)).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0,
                            dialog, reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
  PlaceDialog(dialog, kClientWidth, kClientHeight, place_);
  font_ = MakeFormFont(11, WindowDpi(dialog));
  SetFontOfAll(dialog, font_);
  Layout();
  SetFocus(Button1);
}

// The button keeps its scaled height and the text takes the rest: at 96 dpi, a client height of
// 238 leaves 213 above a button of 25.
void TForm2::Layout() {
  RECT client{};
  GetClientRect(dialog_, &client);
  const int button = Scaled(kButtonHeight, WindowDpi(dialog_));
  MoveWindow(Memo1, 0, 0, client.right, client.bottom - button, TRUE);
  MoveWindow(Button1, 0, client.bottom - button, client.right, button, TRUE);
}

// EndDialog only marks the dialog to end, so the callback runs before ShowModal returns. It must
// not be empty, or the call throws.
void TForm2::Button1Click() {
  Close();
  button1_click_();
}

void TForm2::Close() {
  // Read while the window still exists, so the next showing can use it.
  place_ = DialogPlace(dialog_);
  EndDialog(dialog_, 0);
  dialog_ = nullptr;
}

INT_PTR CALLBACK TForm2::DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // Stored before FormCreate, whose new controls already send messages here. Messages that come
    // before WM_INITDIALOG find null and get the default handling.
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    reinterpret_cast<TForm2*>(lparam)->FormCreate(dialog);
    return FALSE;  // the focus is set: on the button
  }
  auto* form = reinterpret_cast<TForm2*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (form == nullptr) {
    return FALSE;
  }
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        form->Button1Click();
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {  // Escape: closed the way the system offers
        form->Close();
        return TRUE;
      }
      return FALSE;
    case WM_CTLCOLOREDIT:
      if (reinterpret_cast<HWND>(lparam) == form->Memo1) {
        // The same colour as the brush: this one fills behind the letters, the brush the rest of
        // the field.
        SetBkColor(reinterpret_cast<HDC>(wparam), kCream);
        return reinterpret_cast<INT_PTR>(form->cream_);
      }
      return FALSE;
    case WM_DPICHANGED: {
      MoveToSuggested(dialog, lparam);
      const HFONT former = form->font_;
      form->font_ = MakeFormFont(11, HIWORD(wparam));
      SetFontOfAll(dialog, form->font_);
      // The old font goes only once the controls have the new one, since they draw with the handle
      // they were given.
      DeleteObject(former);
      form->Layout();
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace quadrel::win32
