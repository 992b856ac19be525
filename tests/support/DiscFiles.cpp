/*
 * Gives tests their own copies of authored discs and reads discs back for judging. ReadFolder is
 * called before and after a run, and CompareFolders works on the two resulting maps alone, without
 * touching the disk. Lsdvd and FfprobeField start host programs through RunProcess and pick the
 * wanted values out of their text output.
 */
#include "tests/support/DiscFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/support/Tools.h"

namespace quadrel::test {
namespace {

// The readers are the judges, not what is judged: they never run under Valgrind, even when the
// end-to-end tests run quadrelcmd under it.
const std::vector<std::string> kReaderEnvironment = {"QUADREL_VALGRIND="};

}  // namespace

bool CopyDisc(const std::string& name, const std::string& to, int64_t time_ns) {
  const std::string from = DiscPath(name);
  if (from.empty()) {
    return false;
  }
  // No overwrite option is given, so a file already standing at the target makes the copy throw
  // instead of being replaced.
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  // The times are set in a pass of their own once everything is copied, because writing a file's
  // contents would move its time again.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(to)) {
    if (entry.is_regular_file()) {
      SetModificationTimeNs(entry.path().string(), time_ns);
    }
  }
  return true;
}

FolderBytes ReadFolder(const std::string& folder) {
  FolderBytes files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    // One read per file: the hardening tests read a disc hundreds of times, in sanitizer builds
    // too.
    Bytes& bytes = files[entry.path().filename().string()];
    bytes.resize(static_cast<size_t>(entry.file_size()));
    std::FILE* file = std::fopen(entry.path().string().c_str(), "rb");
    if (file == nullptr || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      // A file that cannot be opened or read in full keeps its name in the map, with no bytes.
      bytes.clear();
    }
    if (file != nullptr) {
      std::fclose(file);
    }
  }
  return files;
}

FolderChanges CompareFolders(const FolderBytes& before, const FolderBytes& after) {
  FolderChanges changes;
  for (const auto& [name, bytes] : before) {
    const auto other = after.find(name);
    if (other == after.end() || other->second.size() != bytes.size()) {
      // No index into a file's bytes reaches UINT64_MAX, so this marker cannot be mistaken for a
      // changed byte.
      changes[name].push_back({UINT64_MAX, 0, 0});
      continue;
    }
    // Blocks that agree are passed over whole.
    constexpr size_t kBlock = 4096;
    for (size_t block = 0; block < bytes.size(); block += kBlock) {
      // The last block may be short: 10000 bytes are compared as 4096, 4096 and 1808.
      const size_t length = std::min(kBlock, bytes.size() - block);
      if (std::memcmp(bytes.data() + block, other->second.data() + block, length) == 0) {
        continue;
      }
      for (size_t i = block; i < block + length; ++i) {
        if (bytes[i] != other->second[i]) {
          changes[name].push_back({i, bytes[i], other->second[i]});
        }
      }
    }
  }
  // The first loop walks only the names in `before`, so files that are new in `after` need this
  // second pass.
  for (const auto& [name, bytes] : after) {
    if (before.count(name) == 0) {
      changes[name].push_back({UINT64_MAX, 0, 0});
    }
  }
  return changes;
}

std::vector<LsdvdTitle> Lsdvd(const std::string& root) {
  std::vector<LsdvdTitle> titles;
  const ProcessResult run = RunProcess(kLsdvdProgram, {"-v", root}, kReaderEnvironment);
  if (run.exit_code != 0) {
    return titles;
  }
  static const std::regex line("Aspect ratio: ([0-9/]+),.* DF: ([^\r\n]*)");
  std::istringstream in(run.output);
  std::string text;
  while (std::getline(in, text)) {
    std::smatch match;
    if (std::regex_search(text, match, line)) {
      titles.push_back({match[1], match[2]});
    }
  }
  return titles;
}

std::string FfprobeDisplayAspect(const std::string& path) {
  return FfprobeField(path, "display_aspect_ratio");
}

std::string FfprobeField(const std::string& path, const std::string& field) {
  const ProcessResult run =
      RunProcess(kFfprobeProgram, {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "stream=" + field, "-of", "default=nw=1:nk=1", path});
  // Only the first line is kept. Without a newline, find gives npos and substr takes the whole
  // output. The loop below then drops the carriage return that a Windows line end leaves.
  std::string value = run.output.substr(0, run.output.find('\n'));
  while (!value.empty() && value.back() == '\r') {
    value.pop_back();
  }
  return value;
}

}  // namespace quadrel::test
