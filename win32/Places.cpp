/*
 * Collects what Windows knows about the program and its user, and leaves the decisions to shared
 * code. FindSettingsPath fills an app::SettingsPlace from an environment variable, the program's
 * folder and the known folders; UserLanguage adds the interface language to the process's language
 * variables. Strings become UTF-8 here, and a folder or variable that can't be read becomes an
 * empty string.
 */
#include "win32/Places.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "app/Locations.h"
#include "win32/Text.h"

namespace quadrel::win32 {
namespace {

std::string KnownFolder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) {
    folder = Narrow(path);
  }
  // Called on failure as well; freeing null does nothing.
  CoTaskMemFree(path);
  return folder;
}

std::string Variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    return std::string();
  }
  std::wstring value(size, L'\0');
  // The first call counts the terminating null and the second doesn't: for four characters they
  // return 5 and 4, and the resize drops the spare one.
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return Narrow(value);
}

// Whether the user may create files in `folder`: a scratch file is made there and goes when it
// is closed, as the folder's rights and the system's redirections decide.
bool CanWriteIn(const std::string& folder) {
  // CREATE_NEW never overwrites: if a file of this name already exists, the call fails and the
  // folder counts as not writable.
  const std::wstring probe = Widen(folder) + L"\\quadrel-write-test.tmp";
  const HANDLE file = CreateFileW(
      probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  CloseHandle(file);
  return true;
}

}  // namespace

std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the path was cut off, so the loop retries with 520
    // characters, then 1040, until it fits.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // a path longer than MAX_PATH
  }
  return Narrow(path.substr(0, path.find_last_of(L"\\/")));
}

std::string FindSettingsPath() {
  app::SettingsPlace place;
  place.given = Variable(L"QUADREL_SETTINGS_PATH");
  place.program_dir = ProgramFolder();
  place.program_dir_writable = CanWriteIn(place.program_dir);
  for (const KNOWNFOLDERID* installed : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86}) {
    const std::string folder = KnownFolder(*installed);
    // Either folder is enough; one that could not be found is empty and is skipped.
    place.program_dir_installed = place.program_dir_installed ||
                                  (!folder.empty() && app::IsInFolder(place.program_dir, folder));
  }
  place.config_dir = KnownFolder(FOLDERID_RoamingAppData);
  return app::SettingsPath(place);
}

Language UserLanguage() {
  LanguageEnvironment environment = ProcessLanguageEnvironment();
  // PRIMARYLANGID ignores the region; every interface language but Japanese counts as "en".
  environment.system = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? "ja" : "en";
  return ChooseLanguage(environment);
}

}  // namespace quadrel::win32
