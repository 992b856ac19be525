// TForm1, the main window: a view of the window model (app/WindowModel.h) in the Windows API. It
// shows the list of dropped files, the two input modes, the menu and the status bar, and hands
// the user's commands to the model, which does the work: execute, restore, the manual change, the
// Delete and Escape keys, and the settings read at start and written at exit.
//
// Unit1Design.cpp builds the form's controls and menu and lays them out; Unit1.cpp holds its life
// (FormCreate, FormDestroy), its messages and commands; Unit1Edit.cpp the manual change and the
// keys; Unit1View.cpp what the model asks of the window and the rows kept in ListView1. The
// controls keep the names of the form design.
//
// Everything here runs on the user-interface thread; the model's runs hand their rows to a worker
// thread and come back through messages posted to this window.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/WindowModel.h"
#include "win32/ABOUT.h"
#include "win32/Unit2.h"

namespace quadrel::win32 {

class TForm1 {
public:
  struct Options {
    std::string settings_path;  // full path of "quadrel.ini" (UTF-8)
    std::string program_dir;    // where the help file is looked for (UTF-8)
  };

  explicit TForm1(Options options);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Creates the window and runs FormCreate; shows it with `show_command`. False when the window
  // could not be made.
  bool Create(int show_command);

  // Handles one message taken from the thread's queue: the window sees each key before the
  // control it is meant for (the Delete and Escape keys), then the message goes on as usual.
  void Dispatch(MSG& message);

  // Takes in the files named on the command line once the window is up, as if dropped.
  void TakeInLater(std::vector<std::string> paths);

  HWND Handle() const { return form_; }

private:
  class View;
  class ListViewRows;

  // Command identifiers of the menu's items and of the controls that notify the window.
  enum Id : WORD {
    kE1 = 101,
    kN1,
    kS1,
    kM1,
    kKeepUpdate = 111,
    kAreaSearch,
    kV1 = 121,
    kN2,
    kComboBox1 = 201,
    kListView1,
  };
  // The two commands appended to the system menu: start the system's move of the window, and
  // move it to the top left of the screen.
  static constexpr WPARAM kSysMove = 10;
  static constexpr WPARAM kSysTopLeft = 11;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  // WM_COMMAND from the menu and the controls; WM_SYSCOMMAND of the system menu's two items.
  bool Command(WORD id, WORD code);
  bool SysCommand(WPARAM command);

  // Unit1Design.cpp
  void BuildForm();
  void BuildPanels();
  void BuildList();
  void BuildMenu();
  void BuildFonts();
  void Layout();
  // WM_DPICHANGED: the fonts and sizes at the new scale, the window where the system suggests.
  void ScaleTo(UINT dpi, LPARAM suggested);

  // The form's handlers.
  void FormCreate();
  void FormDestroy();
  void WMDropFiles(HDROP drop);
  void E1Click();
  void N1Click();
  void S1Click();
  void M1Click();
  void keepupdateClick();
  void AreaSearchClick();
  void V1Click();
  void N2Click();
  void ComboBox1Change(WORD code);
  void FormKeyDown(WPARAM key);
  void ShowMessage(const std::string& text);

  // Runs what the worker posted (View::Post), in order.
  void RunPosted();

  Options options_;
  HWND form_ = nullptr;
  // The form's controls and menus, named as in the form design.
  HWND PnlEasy = nullptr;
  HWND Label1 = nullptr;
  HWND Memo1 = nullptr;
  HWND PnlPro = nullptr;
  HWND Label2 = nullptr;
  HWND ComboBox1 = nullptr;
  HWND ListView1 = nullptr;
  HWND ProgressBar1 = nullptr;
  HWND StatusBar1 = nullptr;
  HMENU MainMenu1 = nullptr;
  HMENU N3 = nullptr;
  HMENU H1 = nullptr;

  HWND focus_ = nullptr;  // the control that had the focus when the window was left
  UINT dpi_ = 96;
  HFONT font_ = nullptr;        // Tahoma, 11 pixels
  HFONT label_font_ = nullptr;  // the mode labels, 16 pixels
  HBRUSH white_ = nullptr;

  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  std::vector<std::string> arguments_;

  TAboutBox AboutBox;
  TForm2 Form2;
  // The model and what it reaches the window through; the model last, so it is gone first.
  std::unique_ptr<View> view_;
  std::unique_ptr<ListViewRows> rows_;
  std::unique_ptr<app::WindowModel> model_;
};

}  // namespace quadrel::win32
