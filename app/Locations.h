// Where the window program finds its settings file and its help document. Toolkit-free: the
// caller hands in what it asked the system (folders, environment); these decide. Paths are
// UTF-8, folders without a trailing separator.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quadrel::app {

// A UTF-8 path as the standard library's file functions take it (on Windows, where a narrow
// path would be read in the ANSI code page, through UTF-16).
std::filesystem::path FilePath(const std::string& utf8);

// True for the folders a system installation puts programs in ("/usr", "/bin", "/sbin", "/snap"
// and what lies below them); settings never go there, even when the user (root) could write them.
bool IsSystemFolder(std::string_view folder);

// True when `folder` is `root` or lies below it. On Windows the letter case does not count and
// either slash separates.
bool IsInFolder(std::string_view folder, std::string_view root);

struct SettingsPlace {
  std::string given;        // QUADREL_SETTINGS_PATH; empty when not set
  std::string program_dir;  // the folder the program runs from
  bool program_dir_writable = false;
  std::string config_dir;  // the user's configuration folder, e.g. ~/.config or %APPDATA%
  // The program was installed there (on Windows: under Program Files), so it is no portable
  // copy even where the user could write its folder.
  bool program_dir_installed = false;
};

// `given` when set; else "quadrel.ini" beside the program when its folder is writable and neither
// a system folder nor an installation's (a portable copy); else "quadrel/quadrel.ini" in the
// configuration folder.
std::string SettingsPath(const SettingsPlace& place);

// The help document: "quadrel.chm" beside the program first, then "help/index.html" beside it
// (the Windows package), then "quadrel/help/index.html" in the first of `data_dirs` that has it,
// then "../share/quadrel/help/index.html" from the program's folder (an installation under a
// prefix that is not a data folder). Only regular files count. Empty when there is none.
std::string HelpDocumentPath(const std::string& program_dir,
                             const std::vector<std::string>& data_dirs);

}  // namespace quadrel::app
