// TForm1's form: the controls at the places of the form design, scaled to the monitor, the menu,
// and the layout that keeps the panels on top, the progress and status bars at the bottom and
// the list between them. A text that does not fit its control at the font in use (English runs
// longer than the design's Japanese) widens the control, never below the design size.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Message.h"
#include "app/WindowTexts.h"
#include "core/mpeg/CodeTables.h"
#include "win32/Display.h"
#include "win32/Text.h"
#include "win32/Unit1.h"

namespace quadrel::win32 {
namespace {

constexpr int kPanelHeight = 49;
constexpr int kProgressHeight = 17;
constexpr int kPanelMargin = 8;  // between a panel's controls and its lower edge
constexpr int kComboListHeight = 320;
constexpr int kStatusWidths[2] = {250, 200};

// A control's design place and size.
struct Design {
  int x, y, width, height;
};
constexpr Design kLabelDesign = {8, 12, 0, 0};  // sized to its text
constexpr Design kMemo1Design = {48, 8, 217, 33};
constexpr Design kComboBox1Design = {54, 6, 171, 0};

std::wstring Tr(app::Message message) {
  return Widen(app::Translate(message));
}

// The size `lines` take in `font`: the widest line, and the height of all of them.
SIZE TextSize(HWND window, HFONT font, const std::vector<std::wstring>& lines) {
  const HDC dc = GetDC(window);
  const HGDIOBJ former = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE total{0, 0};
  for (const std::wstring& line : lines) {
    SIZE size{};
    GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
    total.cx = std::max<int>(total.cx, size.cx);
    total.cy += metrics.tmHeight;
  }
  SelectObject(dc, former);
  ReleaseDC(window, dc);
  return total;
}

HWND Child(HWND parent, const wchar_t* type, const std::wstring& text, DWORD style,
           DWORD ex_style = 0, int id = 0) {
  return CreateWindowExW(ex_style, type, text.c_str(), WS_CHILD | style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

void TForm1::BuildForm() {
  dpi_ = WindowDpi(form_);
  white_ = CreateSolidBrush(RGB(255, 255, 255));
  BuildPanels();
  BuildList();
  BuildMenu();
  BuildFonts();
}

void TForm1::BuildPanels() {
  // WS_EX_CONTROLPARENT: Tab goes on into the panels' controls.
  PnlEasy = Child(form_, L"TPanel", L"", WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
  Label1 = Child(PnlEasy, L"STATIC", Tr(app::text::kAutomatic), WS_VISIBLE | SS_LEFT);
  Memo1 = Child(PnlEasy, L"EDIT", L"", WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL | ES_READONLY);
  PnlPro = Child(form_, L"TPanel", L"", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);  // hidden at start
  Label2 = Child(PnlPro, L"STATIC", Tr(app::text::kManual), WS_VISIBLE | SS_LEFT);
  ComboBox1 =
      Child(PnlPro, L"COMBOBOX", L"",
            WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, kComboBox1);
}

void TForm1::BuildList() {
  ListView1 =
      Child(form_, WC_LISTVIEWW, L"", WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS,
            WS_EX_CLIENTEDGE, kListView1);
  SendMessageW(ListView1, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  for (int column = 0; column < app::kColumnCount; ++column) {
    std::wstring caption = Tr(app::text::kColumns[static_cast<size_t>(column)].caption);
    LVCOLUMNW design{};
    design.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    design.pszText = caption.data();
    design.cx = Scaled(app::text::kColumns[static_cast<size_t>(column)].width, dpi_);
    design.iSubItem = column;
    SendMessageW(ListView1, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&design));
  }
  ProgressBar1 = Child(form_, PROGRESS_CLASSW, L"", WS_VISIBLE);
  SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, 100);
  StatusBar1 = Child(form_, STATUSCLASSNAMEW, L"", WS_VISIBLE | SBARS_SIZEGRIP);
}

void TForm1::BuildMenu() {
  MainMenu1 = CreateMenu();
  AppendMenuW(MainMenu1, MF_STRING, kE1, Tr(app::text::kExecuteItem).c_str());
  AppendMenuW(MainMenu1, MF_STRING, kN1, Tr(app::text::kRestoreItem).c_str());
  AppendMenuW(MainMenu1, MF_STRING | MF_GRAYED, kS1, Tr(app::text::kChangeItem).c_str());
  AppendMenuW(MainMenu1, MF_STRING, kM1, Tr(app::text::kModeItem).c_str());
  N3 = CreatePopupMenu();
  AppendMenuW(N3, MF_STRING | MF_CHECKED, kKeepUpdate, Tr(app::text::kKeepUpdateItem).c_str());
  AppendMenuW(N3, MF_STRING, kAreaSearch, Tr(app::text::kAreaSearchItem).c_str());
  AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(N3),
              Tr(app::text::kSettingsMenu).c_str());
  H1 = CreatePopupMenu();
  AppendMenuW(H1, MF_STRING, kV1, Tr(app::text::kVersionItem).c_str());
  AppendMenuW(H1, MF_STRING, kN2, Tr(app::text::kHelpItem).c_str());
  AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(H1),
              Tr(app::text::kHelpMenu).c_str());
  SetMenu(form_, MainMenu1);
}

void TForm1::BuildFonts() {
  const HFONT former = font_;
  const HFONT former_label = label_font_;
  font_ = MakeFormFont(11, dpi_);
  label_font_ = MakeFormFont(16, dpi_);
  SetFontOfAll(form_, font_);
  SendMessageW(Label1, WM_SETFONT, reinterpret_cast<WPARAM>(label_font_), TRUE);
  SendMessageW(Label2, WM_SETFONT, reinterpret_cast<WPARAM>(label_font_), TRUE);
  if (former != nullptr) {
    DeleteObject(former);
    DeleteObject(former_label);
  }

  // The controls inside the panels, at their design places, grown to their texts.
  for (const HWND label : {Label1, Label2}) {
    wchar_t text[64] = {};
    GetWindowTextW(label, text, 64);
    const SIZE size = TextSize(label, label_font_, {text});
    MoveWindow(label, Scaled(kLabelDesign.x, dpi_), Scaled(kLabelDesign.y, dpi_), size.cx, size.cy,
               TRUE);
  }
  std::vector<std::wstring> lines;
  for (const app::Message& line : app::text::kEasyLines) {
    lines.push_back(Tr(line));
  }
  const SIZE memo = TextSize(Memo1, font_, lines);
  const auto margins = static_cast<DWORD>(SendMessageW(Memo1, EM_GETMARGINS, 0, 0));
  const int memo_margins = LOWORD(margins) + HIWORD(margins) + Scaled(4, dpi_);
  MoveWindow(Memo1, Scaled(kMemo1Design.x, dpi_), Scaled(kMemo1Design.y, dpi_),
             std::max<int>(Scaled(kMemo1Design.width, dpi_), memo.cx + memo_margins),
             std::max<int>(Scaled(kMemo1Design.height, dpi_), memo.cy), TRUE);
  std::vector<std::wstring> choices = {Tr(app::text::kAspectPrompt)};
  for (const int32_t version : {1, 2}) {
    for (const char* name : AspectNameTable(version)) {
      choices.push_back(Widen(name));
    }
  }
  const int combo_width =
      TextSize(ComboBox1, font_, choices).cx + GetSystemMetrics(SM_CXVSCROLL) + Scaled(8, dpi_);
  MoveWindow(ComboBox1, Scaled(kComboBox1Design.x, dpi_), Scaled(kComboBox1Design.y, dpi_),
             std::max<int>(Scaled(kComboBox1Design.width, dpi_), combo_width),
             Scaled(kComboListHeight, dpi_), TRUE);

  // A column keeps its design width unless its caption needs more (the header's margins beside
  // it).
  for (int column = 0; column < app::kColumnCount; ++column) {
    const auto index = static_cast<WPARAM>(column);
    const std::wstring caption = Tr(app::text::kColumns[static_cast<size_t>(column)].caption);
    const int needed = TextSize(ListView1, font_, {caption}).cx + Scaled(14, dpi_);
    const auto width = static_cast<int>(SendMessageW(ListView1, LVM_GETCOLUMNWIDTH, index, 0));
    if (width < needed) {
      SendMessageW(ListView1, LVM_SETCOLUMNWIDTH, index, needed);
    }
  }
  const int parts[2] = {Scaled(kStatusWidths[0], dpi_),
                        Scaled(kStatusWidths[0] + kStatusWidths[1], dpi_)};
  SendMessageW(StatusBar1, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
}

void TForm1::Layout() {
  RECT client{};
  GetClientRect(form_, &client);
  SendMessageW(StatusBar1, WM_SIZE, 0, 0);  // it places itself at the bottom
  RECT status{};
  GetWindowRect(StatusBar1, &status);
  const int status_height = status.bottom - status.top;
  const int progress_height = Scaled(kProgressHeight, dpi_);

  // The shown panel keeps its design height unless a control inside has grown past it.
  const HWND panel = IsWindowVisible(PnlEasy) ? PnlEasy : PnlPro;
  const HWND inner = panel == PnlEasy ? Memo1 : ComboBox1;
  RECT inner_rect{};
  GetWindowRect(inner, &inner_rect);
  MapWindowPoints(HWND_DESKTOP, panel, reinterpret_cast<POINT*>(&inner_rect), 2);
  const int panel_height =
      std::max<int>(Scaled(kPanelHeight, dpi_), inner_rect.bottom + Scaled(kPanelMargin, dpi_));
  MoveWindow(panel, 0, 0, client.right, panel_height, TRUE);

  const int progress_top = client.bottom - status_height - progress_height;
  MoveWindow(ProgressBar1, 0, progress_top, client.right, progress_height, TRUE);
  MoveWindow(ListView1, 0, panel_height, client.right,
             std::max<int>(0, progress_top - panel_height), TRUE);
}

void TForm1::ScaleTo(UINT dpi, LPARAM suggested) {
  const UINT former = dpi_;
  dpi_ = dpi;
  // The columns keep the widths the user gave them, at the new scale.
  for (int column = 0; column < app::kColumnCount; ++column) {
    const auto width = static_cast<int>(
        SendMessageW(ListView1, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    SendMessageW(ListView1, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
                 MulDiv(width, static_cast<int>(dpi), static_cast<int>(former)));
  }
  BuildFonts();
  MoveToSuggested(form_, suggested);
  Layout();
}

}  // namespace quadrel::win32
