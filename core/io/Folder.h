// Folders by name: whether a path names one, what it holds, making one. Paths are as the programs
// receive them (the system's encoding; the ANSI code page on Windows). No operation raises or
// ends the process; each reports failure in its result.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quadrel {

// True when `path` names a folder (through symbolic links).
bool IsFolder(const std::string& path);

struct FolderEntry {
  std::string name;  // the entry's own name, without the folder's path
  bool is_folder = false;
};

// The entries of the folder at `path`, without "." and "..", in no particular order; nothing
// when it cannot be read.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path);

// Creates the folder `path` unless a folder of that name is there already, then puts its entry in
// the folder above on the storage device. True when the folder is there. Fails as a create
// (FileOp::kCreate) for the fault seam.
bool MakeFolder(const std::string& path);

}  // namespace quadrel
