/*
 * Chooses the settings file and the help document from folders the caller supplies. SettingsPath
 * decides from the given values alone and does not look at the disk, while HelpDocumentPath tries
 * its candidates in order and returns the first that is a regular file. Both build their paths
 * with Join; the system folder test rests on IsInFolder.
 */
#include "app/Locations.h"

#include <system_error>

namespace quadrel::app {
namespace {

constexpr const char* kSettingsFile = "quadrel.ini";
constexpr const char* kHelpFile = "quadrel.chm";
// The HTML help beside the program, as the Windows package has it.
constexpr const char* kPackagedHelp = "help/index.html";
// Where an installation keeps the HTML help, below a data folder such as /usr/share.
constexpr const char* kInstalledHelp = "quadrel/help/index.html";

#ifdef _WIN32
constexpr char kSeparator = '\\';
constexpr std::string_view kSeparators = "\\/";
#else
constexpr char kSeparator = '/';
constexpr std::string_view kSeparators = "/";
#endif

// `folder` and `name` joined; the '/' in `name` become the system's separator.
std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // Avoids a doubled separator, and an empty folder leaves the name as a relative path.
  if (!path.empty() && kSeparators.find(path.back()) == std::string_view::npos) {
    path += kSeparator;
  }
  for (const char c : name) {
    path += c == '/' ? kSeparator : c;
  }
  return path;
}

bool IsFile(const std::string& path) {
  // With an error code the test does not throw on a file system error; a path that cannot be
  // examined counts as no file.
  std::error_code error;
  return std::filesystem::is_regular_file(FilePath(path), error);
}

char Folded(char c) {
#ifdef _WIN32
  if (c == '/') {
    return '\\';
  }
  // Folds ASCII letters only, 'A' (65) to 'a' (97); other UTF-8 bytes must match exactly.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
#else
  return c;
#endif
}

}  // namespace

std::filesystem::path FilePath(const std::string& utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

bool IsInFolder(std::string_view folder, std::string_view root) {
  // "/usr//" becomes "/usr", but a lone "/" is kept.
  while (root.size() > 1 && kSeparators.find(root.back()) != std::string_view::npos) {
    root.remove_suffix(1);
  }
  // An empty root holds nothing. The length check also keeps the indexing below within `folder`.
  if (root.empty() || folder.size() < root.size()) {
    return false;
  }
  // Equal characters are not enough: "/usrlocal" starts with "/usr" but is not in it, so the
  // character after the root must be a separator.
  for (size_t i = 0; i < root.size(); ++i) {
    if (Folded(folder[i]) != Folded(root[i])) {
      return false;
    }
  }
  // A root that is itself a separator ("/") holds everything below it.
  return folder.size() == root.size() || kSeparators.find(root.back()) != std::string_view::npos ||
         kSeparators.find(folder[root.size()]) != std::string_view::npos;
}

bool IsSystemFolder(std::string_view folder) {
  for (const std::string_view root : {"/usr", "/bin", "/sbin", "/snap"}) {
    if (IsInFolder(folder, root)) {
      return true;
    }
  }
  return false;
}

std::string SettingsPath(const SettingsPlace& place) {
  if (!place.given.empty()) {
    return place.given;
  }
  if (place.program_dir_writable && !place.program_dir_installed &&
      !IsSystemFolder(place.program_dir)) {
    return Join(place.program_dir, kSettingsFile);
  }
  return Join(Join(place.config_dir, "quadrel"), kSettingsFile);
}

std::string HelpDocumentPath(const std::string& program_dir,
                             const std::vector<std::string>& data_dirs) {
  for (const char* beside : {kHelpFile, kPackagedHelp}) {
    const std::string path = Join(program_dir, beside);
    if (IsFile(path)) {
      return path;
    }
  }
  for (const std::string& folder : data_dirs) {
    const std::string installed = Join(folder, kInstalledHelp);
    if (IsFile(installed)) {
      return installed;
    }
  }
  const std::string prefix = Join(program_dir, std::string("../share/") + kInstalledHelp);
  if (IsFile(prefix)) {
    // Removes the "..": from "/opt/q/bin" the result is "/opt/q/share/quadrel/help/index.html".
    // This works on the text alone and follows no symbolic links.
    const std::u8string plain = FilePath(prefix).lexically_normal().u8string();
    return std::string(plain.begin(), plain.end());
  }
  return std::string();
}

}  // namespace quadrel::app
