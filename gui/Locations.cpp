/*
 * Picks paths for the settings file and the help document from folders the caller has already
 * looked up. The settings choice works on the given strings and flag alone, without touching the
 * disk, while the help search probes candidates in turn and returns the first that exists as a
 * regular file. Both build their candidates with one joining helper, and no state is kept between
 * calls.
 */
#include "gui/Locations.h"

#include <filesystem>
#include <system_error>

namespace quadrel::gui {
namespace {

constexpr const char* kSettingsFile = "quadrel.ini";
constexpr const char* kHelpFile = "quadrel.chm";
// Where an installation keeps the HTML help, below a data folder such as /usr/share.
constexpr const char* kInstalledHelp = "quadrel/help/index.html";

// Adds the separator only where it is missing, so "/" and "/opt/q" both join correctly. An empty
// folder yields the bare name, a path relative to the working directory.
std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') {
    path += '/';
  }
  return path + std::string(name);
}

// The error_code overload keeps a missing file or unreadable folder from throwing; either counts
// as no file, and the search goes on.
bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

bool IsSystemFolder(std::string_view folder) {
  for (const std::string_view root : {"/usr", "/bin", "/sbin", "/snap"}) {
    // The character after the root must be a slash: "/usr/local/bin" matches "/usr", but
    // "/usrdata" does not.
    if (folder == root || (folder.size() > root.size() && folder.substr(0, root.size()) == root &&
                           folder[root.size()] == '/')) {
      return true;
    }
  }
  return false;
}

std::string SettingsPath(const SettingsPlace& place) {
  if (!place.given.empty()) {
    return place.given;
  }
  if (place.program_dir_writable && !IsSystemFolder(place.program_dir)) {
    return Join(place.program_dir, kSettingsFile);
  }
  return Join(Join(place.config_dir, "quadrel"), kSettingsFile);
}

std::string HelpDocumentPath(const std::string& program_dir,
                             const std::vector<std::string>& data_dirs) {
  const std::string beside = Join(program_dir, kHelpFile);
  if (IsFile(beside)) {
    return beside;
  }
  for (const std::string& folder : data_dirs) {
    const std::string installed = Join(folder, kInstalledHelp);
    if (IsFile(installed)) {
      return installed;
    }
  }
  // For a program in "/opt/q/bin" this tests "/opt/q/bin/../share/quadrel/help/index.html" and
  // returns it as "/opt/q/share/quadrel/help/index.html".
  const std::string prefix = Join(program_dir, std::string("../share/") + kInstalledHelp);
  if (IsFile(prefix)) {
    return std::filesystem::path(prefix).lexically_normal().string();
  }
  return std::string();
}

}  // namespace quadrel::gui
