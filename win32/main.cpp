// quadrel.exe: the window program on Windows. Builds the main window, takes in the files named on
// the command line as if they had been dropped on it, and runs until the window is closed.
//
// The texts are Japanese, or English where the user's language is another (core/base/Language.h;
// on Windows the user's interface language decides where no language variable is set).
//
// Environment: QUADREL_SETTINGS_PATH names the settings file in place of the usual one.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "app/EnglishCatalog.h"
#include "app/Message.h"
#include "win32/Places.h"
#include "win32/Text.h"
#include "win32/Unit1.h"

namespace {

// The arguments after the program's name, UTF-8.
std::vector<std::string> Arguments() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> files;
  for (int i = 1; arguments != nullptr && i < count; ++i) {
    files.push_back(quadrel::win32::Narrow(arguments[i]));
  }
  LocalFree(arguments);
  return files;
}

int Run(int show_command) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC =
      ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
  if (quadrel::win32::UserLanguage() == quadrel::Language::kEnglish) {
    quadrel::app::SetTranslator(&quadrel::app::EnglishFromCatalog);
  }

  quadrel::win32::TForm1 form1(
      {quadrel::win32::FindSettingsPath(), quadrel::win32::ProgramFolder()});
  if (!form1.Create(show_command)) {
    return 1;
  }
  if (std::vector<std::string> files = Arguments(); !files.empty()) {
    form1.TakeInLater(std::move(files));
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    form1.Dispatch(message);
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command) {
  try {
    return Run(show_command);
  } catch (const std::exception& error) {
    MessageBoxW(nullptr, quadrel::win32::Widen(error.what()).c_str(), L"Quadrel",
                MB_OK | MB_ICONERROR);
  } catch (...) {
    MessageBoxW(nullptr, L"", L"Quadrel", MB_OK | MB_ICONERROR);
  }
  return 1;
}
