/*
 * Runs the main window: turns window messages into calls on app::WindowModel, which does the
 * actual work and answers through the view and the list rows. Create makes the window first, then
 * its controls, then the model; until the model exists WindowProc leaves messages to Windows. From
 * then on HandleMessage dispatches them, with menu and control commands going through Command and
 * the added system menu items through SysCommand. Closing stops the model, saves the settings and
 * destroys the window, in that order. Work handed over as functions waits in posted_ under a mutex
 * until RunPosted runs it.
 */
#include "win32/Unit1.h"

#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <utility>

#include "app/Locations.h"
#include "app/WindowTexts.h"
#include "win32/Display.h"
#include "win32/Resources.h"
#include "win32/Text.h"
#include "win32/Unit1View.h"

namespace quadrel::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"TForm1";
constexpr wchar_t kPanelClass[] = L"TPanel";
// The height is that of the client area, while kStartWidth is the width of the whole window, frame
// included.
constexpr int kDesignClientHeight = 341;
constexpr int kStartWidth = 850;
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// The check mark of a menu item.
UINT CheckState(bool checked) {
  return static_cast<UINT>(checked ? MF_CHECKED : MF_UNCHECKED);
}

}  // namespace

// The callback reads model_ only when it is called; model_ itself is not set until Create.
TForm1::TForm1(Options options)
    : options_(std::move(options)), Form2([this] { model_->ResultAcknowledged(); }) {}

// After a normal close form_ is already null, cleared on WM_NCDESTROY. Otherwise the window is
// destroyed here, while the members its messages reach still exist, and the brush and fonts go
// after it. white_ stands for all three: the fonts are released only if it is set.
TForm1::~TForm1() {
  if (form_ != nullptr) {
    DestroyWindow(form_);
  }
  if (white_ != nullptr) {
    DeleteObject(white_);
    DeleteObject(font_);
    DeleteObject(label_font_);
  }
}

bool TForm1::Create(int show_command) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = WindowProc;
  form.hInstance = instance;
  form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(QUADREL_PROGRAM_ICON));
  form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Windows expects a system colour in a class brush as its index plus one.
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = kFormClass;
  WNDCLASSEXW panel = form;
  panel.lpfnWndProc = PanelProc;
  panel.hIcon = nullptr;
  panel.lpszClassName = kPanelClass;
  RegisterClassExW(&form);
  RegisterClassExW(&panel);

  // The returned handle is not needed: `this` travels as the creation parameter, and WindowProc
  // stores the handle in form_ on WM_NCCREATE.
  CreateWindowExW(0, kFormClass, Widen(app::text::kProgramName).c_str(), kFormStyle, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  if (form_ == nullptr) {
    return false;
  }
  BuildForm();
  // The view and the rows come first because the model is built on references to them; they have
  // to outlive it.
  view_ = std::make_unique<View>(*this);
  rows_ = std::make_unique<ListViewRows>(ListView1);
  app::WindowModel::Options model_options;
  model_options.settings_path = options_.settings_path;
  model_ = std::make_unique<app::WindowModel>(*view_, *rows_, std::move(model_options));
  // Settings, size and position are applied before the window is shown, so it doesn't appear and
  // then jump.
  FormCreate();
  ShowWindow(form_, show_command);
  UpdateWindow(form_);
  return true;
}

// Finishes the form once the model exists: size, texts, system menu, then the saved settings or,
// without a saved position, the centre of the monitor's work area. Layout comes last, when the
// size is final.
void TForm1::FormCreate() {
  // The design's client height, 850 pixels wide.
  const SIZE design = OuterSize(0, Scaled(kDesignClientHeight, dpi_), kFormStyle, 0, true, dpi_);
  // OuterSize was asked for a width of 0 because only its height is used.
  SetWindowPos(form_, nullptr, 0, 0, Scaled(kStartWidth, dpi_), design.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowTextW(ComboBox1, Widen(app::Translate(app::text::kAspectPrompt)).c_str());
  std::wstring lines;
  for (const app::Message& line : app::text::kEasyLines) {
    // Line breaks go between lines only, so the memo doesn't end with an empty one.
    lines += (lines.empty() ? L"" : L"\r\n") + Widen(app::Translate(line));
  }
  SetWindowTextW(Memo1, lines.c_str());

  // The two commands on the system menu of the window that owns the taskbar button: this one.
  const HMENU system = GetSystemMenu(form_, FALSE);
  AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(system, MF_STRING, kSysMove, Widen(app::Translate(app::text::kMoveItem)).c_str());
  AppendMenuW(system, MF_STRING, kSysTopLeft,
              Widen(app::Translate(app::text::kTopLeftItem)).c_str());

  if (const auto position = model_->LoadSettings()) {
    SetWindowPos(form_, nullptr, position->left, position->top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    CheckMenuItem(N3, kKeepUpdate, MF_BYCOMMAND | CheckState(model_->KeepUpdateTime()));
    CheckMenuItem(N3, kAreaSearch, MF_BYCOMMAND | CheckState(model_->AreaSearchOn()));
  } else {
    RECT rect{};
    GetWindowRect(form_, &rect);
    const POINT centred =
        CentredPosition({rect.right - rect.left, rect.bottom - rect.top}, nullptr, form_);
    SetWindowPos(form_, nullptr, centred.x, centred.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Done after LoadSettings because the caption comes from the model. ModifyMenuW replaces the
  // item's state as well, so the check mark is passed again.
  ModifyMenuW(N3, kAreaSearch, MF_BYCOMMAND | MF_STRING | CheckState(model_->AreaSearchOn()),
              kAreaSearch, Widen(model_->AreaSearchCaption()).c_str());
  DragAcceptFiles(form_, TRUE);
  Layout();
}

// Needs the window still standing, so WM_CLOSE calls it before DestroyWindow.
void TForm1::FormDestroy() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  RECT rect{};
  GetWindowRect(form_, &rect);
  // A minimised or maximised window is kept at the place it is restored to.
  if ((IsIconic(form_) || IsZoomed(form_)) && GetWindowPlacement(form_, &placement)) {
    rect = placement.rcNormalPosition;
  }
  // The order is top, then left.
  model_->SaveSettings({rect.top, rect.left});
}

// The message carries no data; the paths wait in arguments_ until the message loop delivers it, so
// they are taken in only once the loop is running.
void TForm1::TakeInLater(std::vector<std::string> paths) {
  arguments_ = std::move(paths);
  PostMessageW(form_, kTakeInArgumentsMessage, 0, 0);
}

// Finds the form belonging to the window and passes the message on. The pointer is stored on
// WM_NCCREATE, so messages before that get the default handling.
LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    form->form_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // The last message a window gets. Clearing form_ here also sends this message to DefWindowProcW
  // below and tells the destructor that nothing is left to destroy.
  if (message == WM_NCDESTROY && form != nullptr) {
    form->form_ = nullptr;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  }
  if (form == nullptr || form->model_ == nullptr || form->form_ == nullptr) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // A handler that fails is reported, and the program goes on.
  try {
    // Exceptions are caught here because they must not pass through the system code that called
    // this procedure.
    return form->HandleMessage(message, wparam, lparam);
  } catch (const std::exception& error) {
    MessageBoxW(window, Widen(error.what()).c_str(), L"Quadrel", MB_OK | MB_ICONERROR);
  } catch (...) {
    MessageBoxW(window, L"", L"Quadrel", MB_OK | MB_ICONERROR);
  }
  return 0;
}

LRESULT CALLBACK TForm1::PanelProc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(panel, &paint);
      RECT rect{};
      GetClientRect(panel, &rect);
      DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
      EndPaint(panel, &paint);
      return 0;
    }
    // What the panel's controls tell their parent goes to the form.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      // Controls notify their direct parent, which is the panel. The result has to be handed back
      // too: for the colour messages it is the brush to paint with.
      return SendMessageW(GetParent(panel), message, wparam, lparam);
    default:
      return DefWindowProcW(panel, message, wparam, lparam);
  }
}

// A case that returns has dealt with the message; one that breaks out of the switch leaves it to
// DefWindowProcW.
LRESULT TForm1::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      Layout();
      return 0;
    case WM_COMMAND:
      if (Command(LOWORD(wparam), HIWORD(wparam))) {
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      if (SysCommand(wparam)) {
        return 0;
      }
      break;
    case WM_DROPFILES:
      WMDropFiles(reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_CTLCOLORSTATIC: {
      const auto control = reinterpret_cast<HWND>(lparam);
      const auto dc = reinterpret_cast<HDC>(wparam);
      if (control == Label1 || control == Label2) {  // the mode's name on white
        // SetBkColor colours the ground behind the letters, the returned brush the rest of the
        // control; both must match or the text stands in a box of another colour.
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(white_);
      }
      // Memo1 (read only) in the panel's colour.
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DPICHANGED:
      ScaleTo(HIWORD(wparam), lparam);
      return 0;
    case WM_ACTIVATE:
      // The control that had the focus gets it back, the list at first.
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        // A focus outside the form, or none at all, leaves the earlier choice in place.
        focus_ = focus != nullptr && IsChild(form_, focus) ? focus : focus_;
      } else {
        SetFocus(focus_ != nullptr && IsWindowVisible(focus_) ? focus_ : ListView1);
      }
      return 0;
    case kRunPostedMessage:
      RunPosted();
      return 0;
    case kTakeInArgumentsMessage:
      // arguments_ is emptied as it is read, so the same paths are not taken in twice.
      model_->TakeIn(std::exchange(arguments_, {}));
      return 0;
    case WM_CLOSE:
      // A run stops (a conversion at the engine's next step), then the settings are written
      // while the window still stands where the user left it.
      model_->Close();
      FormDestroy();
      DestroyWindow(form_);
      return 0;
    case WM_DESTROY:
      // Ends the message loop.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(form_, message, wparam, lparam);
}

// Tells whether `id` was one of the form's commands; for false, HandleMessage passes the message
// to DefWindowProcW.
bool TForm1::Command(WORD id, WORD code) {
  switch (id) {
    case kE1:
      E1Click();
      return true;
    case kN1:
      N1Click();
      return true;
    case kS1:
      S1Click();
      return true;
    case kM1:
      M1Click();
      return true;
    case kKeepUpdate:
      keepupdateClick();
      return true;
    case kAreaSearch:
      AreaSearchClick();
      return true;
    case kV1:
      V1Click();
      return true;
    case kN2:
      N2Click();
      return true;
    case kComboBox1:
      // Of the combo box's notifications only these two matter; the others are swallowed.
      if (code == CBN_EDITCHANGE || code == CBN_SELCHANGE) {
        ComboBox1Change(code);
      }
      return true;
    default:
      return false;
  }
}

bool TForm1::SysCommand(WPARAM command) {
  if (command == kSysMove) {
    // Sent through the window again as the standard move command: this time SysCommand returns
    // false, and DefWindowProcW starts the move.
    SendMessageW(form_, WM_SYSCOMMAND, SC_MOVE, 0);
    return true;
  }
  if (command == kSysTopLeft) {
    RECT rect{};
    GetWindowRect(form_, &rect);
    MoveWindow(form_, 0, 0, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    return true;
  }
  return false;
}

void TForm1::WMDropFiles(HDROP drop) {
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::string> paths;
  for (UINT index = 0; index < count; ++index) {
    // The length excludes the terminating null, hence the extra character: a path of 10 gets a
    // buffer of 11, and the second call's result cuts it back to 10.
    std::wstring path(DragQueryFileW(drop, index, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, index, path.data(), static_cast<UINT>(path.size())));
    paths.push_back(Narrow(path));
  }
  model_->TakeIn(paths);
  // Frees the memory behind the drop handle, which must not be used afterwards.
  DragFinish(drop);
}

void TForm1::E1Click() {
  model_->Execute();
}

void TForm1::N1Click() {
  model_->Restore();
}

void TForm1::M1Click() {
  model_->SwitchMode();
}

void TForm1::keepupdateClick() {
  // Windows doesn't toggle a menu item's mark by itself: the new state is the opposite of the mark
  // shown now, and goes to both the menu and the model.
  const bool checked = (GetMenuState(N3, kKeepUpdate, MF_BYCOMMAND) & MF_CHECKED) == 0;
  CheckMenuItem(N3, kKeepUpdate, MF_BYCOMMAND | CheckState(checked));
  model_->SetKeepUpdateTime(checked);
}

void TForm1::AreaSearchClick() {
  // The mark is flipped as in keepupdateClick.
  const bool checked = (GetMenuState(N3, kAreaSearch, MF_BYCOMMAND) & MF_CHECKED) == 0;
  CheckMenuItem(N3, kAreaSearch, MF_BYCOMMAND | CheckState(checked));
  model_->SetAreaSearch(checked);
}

void TForm1::V1Click() {
  // AboutBox is a member, so it remembers its place from one showing to the next.
  AboutBox.ShowModal(form_);
}

void TForm1::N2Click() {
  // The help beside the program, handed to the shell, which picks the viewer; nothing is shown
  // when there is none, and the shell's answer is not looked at.
  const std::string help = app::HelpDocumentPath(options_.program_dir, {});
  if (!help.empty()) {
    ShellExecuteW(form_, nullptr, Widen(help).c_str(), nullptr, nullptr, SW_SHOW);
  }
}

void TForm1::ShowMessage(const std::string& text) {
  // With the form already gone the message box is shown without an owner.
  MessageBoxW(IsWindow(form_) ? form_ : nullptr, Widen(text).c_str(),
              Widen(app::text::kProgramName).c_str(), MB_OK);
}

void TForm1::RunPosted() {
  // One at a time: a task that shows a modal window runs the ones after it from the modal loop,
  // in their order.
  for (;;) {
    std::function<void()> task;
    {
      // The lock covers only taking the task out, not running it, so a task may enter RunPosted
      // again without a deadlock. As the task has left the queue, such an inner call goes on with
      // the next one: with A and B waiting, B can run inside A's modal loop, and the outer loop
      // then finds the queue empty.
      std::lock_guard<std::mutex> lock(posted_mutex_);
      if (posted_.empty()) {
        return;
      }
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
  }
}

}  // namespace quadrel::win32
