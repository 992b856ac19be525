// Folders by name: whether a path names one, what it holds, making one, the files of a tree, the
// names a wildcard pattern matches. Paths are as the programs receive them (the system's bytes on
// POSIX; UTF-8 on Windows). No operation raises or ends the process; each reports failure in its
// result.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quadrel {

// True when `path` names a folder (through symbolic links).
bool IsFolder(const std::string& path);

struct FolderEntry {
  std::string name;        // the entry's own name, without the folder's path
  bool is_folder = false;  // through a link: a link to a folder is a folder
  bool is_link = false;    // a symbolic link (on Windows any reparse point: a junction too)
  bool is_file = false;    // a regular file, through a link as is_folder
};

// The entries of the folder at `path`, without "." and "..", in no particular order; nothing
// when it cannot be read.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path);

// Creates the folder `path` unless a folder of that name is there already, then puts its entry in
// the folder above on the storage device. True when the folder is there. Fails as a create
// (FileOp::kCreate) for the fault seam.
bool MakeFolder(const std::string& path);

// What a walk of a folder tree found, in walk order.
struct TreeItem {
  enum class Kind {
    kFile,              // a regular file
    kKeptFolder,        // a folder the walk was told to keep whole: not entered
    kUnreadableFolder,  // a folder whose entries could not be listed
  };
  Kind kind = Kind::kFile;
  std::string path;  // the root's path, the separator and the names down to the item
};

struct TreeWalk {
  std::vector<TreeItem> items;
  // Entries left out: links (never followed, so a walk stays inside its tree and never loops)
  // and whatever is neither a regular file nor a folder (a FIFO, a device, a socket).
  uint64_t skipped = 0;
};

// Walks the tree under the folder `root`, depth first, the entries of each folder in the byte
// order of their names (so two walks of the same tree give the same order). A folder for which
// `keep_whole` returns true (a DVD-Video folder) is an item itself and not entered. `root` is
// taken as named, also when it is a link; it is never an item itself. A root that cannot be
// listed comes back as one kUnreadableFolder.
TreeWalk WalkTree(const std::string& root,
                  const std::function<bool(const std::string&)>& keep_whole);

// True when `name` holds a wildcard character of the platform's patterns: '*' or '?' (and '[' on
// POSIX).
bool HasWildcard(const std::string& name);

// The paths of the entries that the wildcard `pattern` ("*.mpg", "D:\\clips\\take?.m2ts")
// matches in its folder, in the byte order of their names: the pattern's folder part followed by
// each name. Wildcards count in the last part only, as the system's own search (FindFirstFileW on
// Windows, glob(3) on POSIX) takes them. Empty when nothing matches.
std::vector<std::string> MatchWildcard(const std::string& pattern);

}  // namespace quadrel
