// TForm1's manual change (S1Click, ComboBox1Change) and keys (FormKeyDown, and the key preview
// of Dispatch). All of them work during a run as well.
#include "win32/Text.h"
#include "win32/Unit1.h"

namespace quadrel::win32 {

void TForm1::Dispatch(MSG& message) {
  // As the form's KeyPreview: Delete and Escape reach the window before the control that has
  // the focus, wherever in the window it is, and still reach that control afterwards.
  if (message.message == WM_KEYDOWN &&
      (message.wParam == VK_DELETE || message.wParam == VK_ESCAPE) && form_ != nullptr &&
      (message.hwnd == form_ || IsChild(form_, message.hwnd))) {
    FormKeyDown(message.wParam);
  }
  // Tab and the arrow keys move between the window's controls, as in a dialog box.
  if (form_ != nullptr && IsDialogMessageW(form_, &message)) {
    return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void TForm1::S1Click() {
  model_->OfferTargets();
}

void TForm1::ComboBox1Change(WORD code) {
  std::wstring text;
  const auto chosen = static_cast<int>(SendMessageW(ComboBox1, CB_GETCURSEL, 0, 0));
  if (code == CBN_SELCHANGE && chosen >= 0) {
    // The edit field takes the chosen name only after this notification.
    text.resize(static_cast<size_t>(
        SendMessageW(ComboBox1, CB_GETLBTEXTLEN, static_cast<WPARAM>(chosen), 0)));
    std::wstring buffer(text.size() + 1, L'\0');
    SendMessageW(ComboBox1, CB_GETLBTEXT, static_cast<WPARAM>(chosen),
                 reinterpret_cast<LPARAM>(buffer.data()));
    text.assign(buffer.c_str());
  } else {
    std::wstring buffer(static_cast<size_t>(GetWindowTextLengthW(ComboBox1)) + 1, L'\0');
    GetWindowTextW(ComboBox1, buffer.data(), static_cast<int>(buffer.size()));
    text.assign(buffer.c_str());
  }
  model_->ChooseTarget(Narrow(text));
}

void TForm1::FormKeyDown(WPARAM key) {
  if (key == VK_DELETE) {
    model_->DeleteSelectedRows();
  }
  if (key == VK_ESCAPE) {
    model_->Escape();
  }
}

}  // namespace quadrel::win32
