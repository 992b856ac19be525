// Folders on POSIX: stat(2), opendir(3), mkdir(2).
#include <dirent.h>
#include <sys/stat.h>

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
  errno = 0;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    // The entry's type as its target has it: a link to a folder is a folder.
    entries.push_back({name, IsFolder(path + "/" + name)});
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
  if (::mkdir(path.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(path))) {
    return false;
  }
  return SyncFolderOf(path.c_str()) == 0;
}

}  // namespace quadrel
