// Folders on Windows: GetFileAttributesW, FindFirstFileW, CreateDirectoryW, with paths and names
// in UTF-8 (WidePath.h).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>

#include "core/io/Folder.h"
#include "core/io/platform/FileFaults.h"
#include "core/io/platform/LargeFile.h"
#include "core/io/platform/WidePath.h"

namespace quadrel {
namespace {

// A reparse point (a symbolic link, a junction) is a link: never followed by a walk.
FolderEntry EntryOf(const std::string& name, DWORD attributes) {
  FolderEntry entry;
  entry.name = name;
  entry.is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.is_link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // A link to a folder carries the directory attribute too, so it can have `is_folder` and
  // `is_link` both set, but not `is_file`.
  entry.is_file = !entry.is_folder && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
  return entry;
}

}  // namespace

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) {
  const char last = path.empty() ? '\0' : path.back();
  // The search needs a wildcard to list a folder's contents: "C:\data" becomes "C:\data\*", while
  // "C:\" becomes "C:\*" without a second separator.
  const std::string pattern = path + (last == '\\' || last == '/' ? "*" : "\\*");
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WidePath(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  do {
    const std::string name = Utf8FromWide(found.cFileName);
    if (name != "." && name != "..") {
      entries.push_back(EntryOf(name, found.dwFileAttributes));
    }
  } while (FindNextFileW(search, &found));
  // The error code must be read before FindClose, which may change it. Any other code means the
  // search broke off early, and the partial list is then dropped.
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
  // Asking again after a failure accepts a folder that another process made meanwhile, while a
  // file of that name still fails.
  if (!CreateDirectoryW(WidePath(path).c_str(), nullptr) && !IsFolder(path)) {
    return false;
  }
  return SyncFolderOf(path.c_str()) == 0;
}

std::vector<std::string> MatchWildcard(const std::string& pattern) {
  std::vector<std::string> paths;
  const size_t separator = pattern.find_last_of("\\/:");
  // The search returns bare names, so the folder part goes back in front: for "logs\*.txt" it is
  // "logs\", and the match "a.txt" becomes "logs\a.txt". Counting the colon as a separator keeps
  // the drive in "C:*.txt".
  const std::string folder = separator == std::string::npos ? "" : pattern.substr(0, separator + 1);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WidePath(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // A pattern without matches and a failed search both give an empty list.
    return paths;
  }
  do {
    const std::string name = Utf8FromWide(found.cFileName);
    if (name != "." && name != "..") {
      paths.push_back(folder + name);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The order of a search depends on the file system, so the paths are sorted by their UTF-8
  // bytes.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace quadrel
