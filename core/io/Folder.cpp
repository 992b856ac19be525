// The walk of a folder tree, over ListFolder of the platform's file (FolderPosix.cpp,
// FolderWin32.cpp).
#include "core/io/Folder.h"

#include <algorithm>
#include <string_view>

namespace quadrel {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
constexpr std::string_view kSeparators = "\\/";
#else
constexpr char kSeparator = '/';
constexpr std::string_view kSeparators = "/";
#endif

// Adds a separator only when the folder does not end in one: on POSIX "clips" and "clips/" both
// give "clips/a".
std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && kSeparators.find(folder.back()) != std::string_view::npos) {
    return folder + name;
  }
  return folder + kSeparator + name;
}

void WalkFolder(const std::string& folder,
                const std::function<bool(const std::string&)>& keep_whole, TreeWalk& walk) {
  std::optional<std::vector<FolderEntry>> entries = ListFolder(folder);
  if (!entries) {
    // An unreadable subfolder becomes an item and the walk goes on with its siblings.
    walk.items.push_back({TreeItem::Kind::kUnreadableFolder, folder});
    return;
  }
  // Sorting is per folder, not by whole path: folder "a" comes before file "a.txt", so "a/x" is
  // listed ahead of "a.txt".
  std::sort(entries->begin(), entries->end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const FolderEntry& entry : *entries) {
    const std::string path = Join(folder, entry.name);
    // Must be tested first: is_folder is also true for a link to a folder, which would otherwise
    // be entered and could loop.
    if (entry.is_link) {
      ++walk.skipped;
    } else if (entry.is_folder) {
      // An empty keep_whole means no folder is kept; calling it unchecked would throw.
      if (keep_whole && keep_whole(path)) {
        walk.items.push_back({TreeItem::Kind::kKeptFolder, path});
      } else {
        WalkFolder(path, keep_whole, walk);
      }
    } else if (entry.is_file) {
      walk.items.push_back({TreeItem::Kind::kFile, path});
    } else {
      ++walk.skipped;
    }
  }
}

}  // namespace

TreeWalk WalkTree(const std::string& root,
                  const std::function<bool(const std::string&)>& keep_whole) {
  TreeWalk walk;
  WalkFolder(root, keep_whole, walk);
  return walk;
}

bool HasWildcard(const std::string& name) {
#ifdef _WIN32
  return name.find_first_of("*?") != std::string::npos;
#else
  // '[' counts here only, so "clip[1].ini" is a pattern on POSIX and a plain name on Windows.
  return name.find_first_of("*?[") != std::string::npos;
#endif
}

}  // namespace quadrel
