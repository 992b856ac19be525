// Folders on POSIX: stat(2), opendir(3), mkdir(2), glob(3).
#include <dirent.h>
#include <glob.h>
#include <sys/stat.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/io/Folder.h"
#include "core/io/platform/FileFaults.h"
#include "core/io/platform/LargeFile.h"

namespace quadrel {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) {
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
  if (!folder) {
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  // readdir returns null both at the end and on an error, and only errno tells the two apart, so
  // it must be zero before the call.
  errno = 0;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    // The entry's type as its target has it: a link to a folder is a folder.
    const std::string entry_path = path + "/" + name;
    FolderEntry found{name};
    struct stat st {};
    // A link whose target is missing fails here but is still listed, with both flags left at their
    // defaults.
    if (::stat(entry_path.c_str(), &st) == 0) {
      found.is_folder = S_ISDIR(st.st_mode);
      found.is_file = S_ISREG(st.st_mode);
    }
    found.is_link = ::lstat(entry_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    entries.push_back(found);
    // The stat calls above may have set errno, which would make a complete listing look like a
    // failed one.
    errno = 0;
  }
  if (errno != 0) {
    return std::nullopt;
  }
  return entries;
}

bool MakeFolder(const std::string& path) {
  if (IsFolder(path)) {
    return true;
  }
  if (Faulted(FileOp::kCreate, path.c_str())) {
    return false;
  }
  // Another process may create the folder after the first check, so EEXIST counts as success, but
  // only when the name is a folder and not a file.
  if (::mkdir(path.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(path))) {
    return false;
  }
  // The new name is an entry in the parent folder, so that is the one to sync.
  return SyncFolderOf(path.c_str()) == 0;
}

std::vector<std::string> MatchWildcard(const std::string& pattern) {
  glob_t matches{};
  std::vector<std::string> paths;
  if (::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &matches) == 0) {
    paths.assign(matches.gl_pathv, matches.gl_pathv + matches.gl_pathc);
  }
  ::globfree(&matches);
  // glob was told not to sort; this orders the paths by byte value, whatever the locale.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace quadrel
