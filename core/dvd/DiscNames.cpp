/*
 * Recognises the files of a DVD-Video folder by name alone and builds the names of its folders and
 * side files. ClassifyName holds the pattern and expects upper case, so MatchDiscNames and
 * ParseRecordName convert a copy first and return the spelling they were given. MatchDiscNames
 * gathers the names in any order, then checks that each title set is complete.
 */
#include "core/dvd/DiscNames.h"

#include <cstdio>
#include <map>
#include <set>

namespace quadrel::dvd {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// ParseRecordName takes its length from here but compares with the upper-case ".INI" spelt out
// there; the two must change together.
constexpr const char* kBackupSuffix = ".ini";

enum class FileRole {
  kManagerIfo,
  kManagerBup,
  kTitleSetIfo,
  kTitleSetBup,
  kTitleVob,
  kOther,  // menus (VIDEO_TS.VOB, VTS_nn_0.VOB) and anything that is no disc file
};

struct DiscFile {
  // The default makes an empty `{}` from ClassifyName mean "no disc file".
  FileRole role = FileRole::kOther;
  int title_set = 0;  // 1-99 for the title set's files
  int part = 0;       // 1-9 for a title VOB
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// What an upper-case file name is on a disc: "VTS_nn_p.EXT" or "VIDEO_TS.EXT".
DiscFile ClassifyName(const std::string& upper) {
  if (upper == "VIDEO_TS.IFO") {
    return {FileRole::kManagerIfo};
  }
  if (upper == "VIDEO_TS.BUP") {
    return {FileRole::kManagerBup};
  }
  // VTS_nn_p.EXT: 12 characters.
  if (upper.size() != 12 || upper.compare(0, 4, "VTS_") != 0 || !IsDigit(upper[4]) ||
      !IsDigit(upper[5]) || upper[6] != '_' || !IsDigit(upper[7]) || upper[8] != '.') {
    return {};
  }
  // The characters are known to be digits by now: "VTS_12_3.VOB" gives title set 12, part 3.
  const int number = (upper[4] - '0') * 10 + (upper[5] - '0');
  const int part = upper[7] - '0';
  const std::string extension = upper.substr(9);
  // Title sets start at 1. MatchDiscNames also keeps 0 as the key for the manager's files.
  if (number == 0) {
    return {};
  }
  if (part == 0 && extension == "IFO") {
    return {FileRole::kTitleSetIfo, number};
  }
  if (part == 0 && extension == "BUP") {
    return {FileRole::kTitleSetBup, number};
  }
  if (part > 0 && extension == "VOB") {
    return {FileRole::kTitleVob, number, part};
  }
  // Part 0 with VOB, a menu, ends here, as does an .IFO or .BUP with a part other than 0.
  return {};
}

}  // namespace

std::string UpperCase(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) {
    // Only a-z changes, whatever the locale, and the length stays the same; ParseRecordName relies
    // on that when it cuts the suffix.
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return upper;
}

bool IsDiscFolderName(const std::string& name) {
  return UpperCase(name) == kDiscFolderName;
}

std::string TitleSetName(int number) {
  char name[16];
  // The remainder keeps the number to two digits, so 7 becomes "VTS_07".
  std::snprintf(name, sizeof name, "VTS_%02d", number % 100);
  return name;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder gives the bare name; a separator in front would turn it into a path from the
  // root.
  if (folder.empty() || folder.back() == kSeparator || folder.back() == '/') {
    return folder + name;
  }
  return folder + kSeparator + name;
}

std::string SideFolderFor(const std::string& disc_folder) {
  // With a separator at its end, "VIDEO_TS/" would become "VIDEO_TS/.quadrel", inside the disc
  // folder. ReadDisc strips it first.
  return disc_folder + kSideFolderSuffix;
}

Expected<DiscNames, DiscNameProblem> MatchDiscNames(std::span<const std::string> file_names) {
  DiscNames disc;
  std::set<std::string> seen;
  struct TitleSetParts {
    TitleSetNames names;
    std::map<int, std::string> title_vobs;  // by part
  };
  // Ordered maps put title sets and parts in ascending order however the names arrive.
  std::map<int, TitleSetParts> title_sets;
  for (const std::string& name : file_names) {
    const std::string upper = UpperCase(name);
    const DiscFile file = ClassifyName(upper);
    if (file.role == FileRole::kOther) {
      continue;
    }
    // On a file system that tells letter cases apart, a copy may hold both spellings: which
    // one a player reads is not ours to guess.
    if (!seen.insert(upper).second) {
      return MakeUnexpected(DiscNameProblem{DiscNameError::kSameNameTwice, upper});
    }
    // The manager's files have title set 0 and leave an empty entry there. It must go before the
    // checks below, which would report it as a set without an .IFO.
    TitleSetParts& set = title_sets[file.title_set];
    switch (file.role) {
      case FileRole::kManagerIfo:
        disc.manager_ifo = name;
        break;
      case FileRole::kManagerBup:
        disc.manager_bup = name;
        break;
      case FileRole::kTitleSetIfo:
        set.names.ifo = name;
        break;
      case FileRole::kTitleSetBup:
        set.names.bup = name;
        break;
      case FileRole::kTitleVob:
        set.title_vobs[file.part] = name;
        break;
      case FileRole::kOther:
        break;
    }
  }
  if (disc.manager_ifo.empty()) {
    return MakeUnexpected(DiscNameProblem{DiscNameError::kNoManager, {}});
  }
  title_sets.erase(0);  // the manager's own files
  for (auto& [number, set] : title_sets) {
    const std::string prefix = TitleSetName(number) + "_";
    // Any one file creates a title set, so a lone VTS_02_0.BUP is enough to require VTS_02_0.IFO.
    if (set.names.ifo.empty()) {
      return MakeUnexpected(DiscNameProblem{DiscNameError::kNoTitleSetIfo, prefix + "0.IFO"});
    }
    if (set.title_vobs.empty() || set.title_vobs.begin()->first != 1) {
      return MakeUnexpected(DiscNameProblem{DiscNameError::kNoTitleVob, prefix + "1.VOB"});
    }
    int expected = 1;
    for (const auto& [part, name] : set.title_vobs) {
      // With parts 1, 2 and 4, part 4 meets an expected 3, and VTS_nn_3.VOB is reported.
      if (part != expected) {
        return MakeUnexpected(DiscNameProblem{DiscNameError::kTitleVobGap,
                                              prefix + std::to_string(expected) + ".VOB"});
      }
      set.names.title_vobs.push_back(name);
      ++expected;
    }
    set.names.number = number;
    disc.title_sets.push_back(std::move(set.names));
  }
  return disc;
}

std::optional<RecordName> ParseRecordName(const std::string& backup_file_name) {
  const std::string upper = UpperCase(backup_file_name);
  const size_t suffix = std::string(kBackupSuffix).size();
  // ".ini" alone names no disc file; the size test also keeps the subtraction from going below
  // zero.
  if (upper.size() <= suffix || upper.compare(upper.size() - suffix, suffix, ".INI") != 0) {
    return std::nullopt;
  }
  // Cut from the given spelling: "vts_01_1.vob.ini" yields "vts_01_1.vob".
  const std::string disc_file = backup_file_name.substr(0, backup_file_name.size() - suffix);
  switch (ClassifyName(UpperCase(disc_file)).role) {
    case FileRole::kTitleVob:
      return RecordName{disc_file, RecordedFile::kTitleVob};
    case FileRole::kManagerIfo:
    case FileRole::kManagerBup:
    case FileRole::kTitleSetIfo:
    case FileRole::kTitleSetBup:
      return RecordName{disc_file, RecordedFile::kInformation};
    case FileRole::kOther:
      break;
  }
  return std::nullopt;
}

}  // namespace quadrel::dvd
