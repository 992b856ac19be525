// Folders on Windows: GetFileAttributesA, FindFirstFileA, CreateDirectoryA.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "core/io/Folder.h"
#include "core/io/platform/FileFaults.h"
#include "core/io/platform/LargeFile.h"

namespace quadrel {

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) {
  const char last = path.empty() ? '\0' : path.back();
  const std::string pattern = path + (last == '\\' || last == '/' ? "*" : "\\*");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") {
      entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    }
  } while (FindNextFileA(search, &found));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  if (!complete) {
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
  if (!CreateDirectoryA(path.c_str(), nullptr) && !IsFolder(path)) {
    return false;
  }
  return SyncFolderOf(path.c_str()) == 0;
}

}  // namespace quadrel
