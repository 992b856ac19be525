// Where the window program finds its settings file and its help document. Qt-free: the caller
// hands in what it asked the system (folders, environment); these decide. Paths are in the
// local 8-bit encoding, folders without a trailing separator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quadrel::gui {

// True for the folders a system installation puts programs in ("/usr", "/bin", "/sbin", "/snap"
// and what lies below them); settings never go there, even when the user (root) could write them.
bool IsSystemFolder(std::string_view folder);

struct SettingsPlace {
  std::string given;        // QUADREL_SETTINGS_PATH; empty when not set
  std::string program_dir;  // the folder the program runs from
  bool program_dir_writable = false;
  std::string config_dir;  // the user's configuration folder, e.g. ~/.config
};

// `given` when set; else "quadrel.ini" beside the program when its folder is writable and not a
// system folder (a portable install); else "quadrel/quadrel.ini" in the configuration folder.
std::string SettingsPath(const SettingsPlace& place);

// The help document: "quadrel.chm" beside the program first, then "quadrel/help/index.html" in
// the first of `data_dirs` that has it, then "../share/quadrel/help/index.html" from the
// program's folder (an installation under a prefix that is not a data folder). Only regular
// files count. Empty when there is none.
std::string HelpDocumentPath(const std::string& program_dir,
                             const std::vector<std::string>& data_dirs);

}  // namespace quadrel::gui
