// The names of a DVD-Video folder: which entries are the manager's files and which belong to each
// title set, in any letter case, and the names of the side files Quadrel keeps for a disc. Pure
// functions on names; no I/O.
//
// A disc folder (VIDEO_TS) holds VIDEO_TS.IFO and its copy VIDEO_TS.BUP, the manager's menus
// VIDEO_TS.VOB, and per title set nn (01-99) VTS_nn_0.IFO and .BUP, its menus VTS_nn_0.VOB and
// its title video VTS_nn_1.VOB .. VTS_nn_9.VOB: one stream cut into files of about 1 GiB.
//
// The side files of a disc lie in a folder beside the disc folder, never in it (a disc image is
// burned from the disc folder as it stands): the disc folder's name + ".quadrel", holding one
// folder per title set ("VTS_01") with the backup file of each file changed (its whole name +
// ".ini": "VTS_01_1.VOB.ini", "VTS_01_0.IFO.ini", "VIDEO_TS.IFO.ini" for that title set's entry
// in the manager's file) and the header lists of its title VOBs ("VTS_01_1.VOB.txt").
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/Expected.h"

namespace quadrel::dvd {

inline constexpr const char* kDiscFolderName = "VIDEO_TS";
inline constexpr const char* kSideFolderSuffix = ".quadrel";
inline constexpr int kMaxTitleSets = 99;
inline constexpr int kMaxTitleVobs = 9;

// The files of one title set, named as they are spelt in the folder.
struct TitleSetNames {
  int number = 0;                       // 1-99
  std::string ifo;                      // VTS_nn_0.IFO
  std::string bup;                      // VTS_nn_0.BUP; empty when there is none
  std::vector<std::string> title_vobs;  // VTS_nn_1.VOB, VTS_nn_2.VOB, ...: at least one
};

struct DiscNames {
  std::string manager_ifo;                // VIDEO_TS.IFO
  std::string manager_bup;                // VIDEO_TS.BUP; empty when there is none
  std::vector<TitleSetNames> title_sets;  // ascending numbers, not necessarily 1, 2, 3, ...
};

enum class DiscNameError {
  kNoManager,      // no VIDEO_TS.IFO
  kSameNameTwice,  // two entries name one disc file in different letter case
  kNoTitleSetIfo,  // title VOBs of a title set without its VTS_nn_0.IFO
  kNoTitleVob,     // a title set without VTS_nn_1.VOB
  kTitleVobGap,    // a title VOB missing between two others (VTS_01_1 and VTS_01_3)
};

struct DiscNameProblem {
  DiscNameError error = DiscNameError::kNoManager;
  std::string
      name;  // the disc file concerned, in upper case ("VTS_02_1.VOB"); empty for kNoManager
};

// Sorts the names of a folder's files into a disc. Other files (menus, anything else) are left
// out.
Expected<DiscNames, DiscNameProblem> MatchDiscNames(std::span<const std::string> file_names);

// `name` in upper case (ASCII letters only).
std::string UpperCase(const std::string& name);

// True when `name` is VIDEO_TS in any letter case.
bool IsDiscFolderName(const std::string& name);

// "VTS_01", the name of a title set's folder among the side files.
std::string TitleSetName(int number);

// `folder` and `name` joined by the platform's path separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// The side folder of the disc folder at `disc_folder` (a path without a separator at its end):
// the same path + ".quadrel".
std::string SideFolderFor(const std::string& disc_folder);

// What a backup file among a disc's side files records, told by the disc file it is named after.
enum class RecordedFile {
  kTitleVob,     // VTS_nn_k.VOB: byte 7 of sequence headers
  kInformation,  // VTS_nn_0.IFO/.BUP, VIDEO_TS.IFO/.BUP: byte 0 of video attributes
};

// The disc file a backup file of that name records and its kind ("VTS_01_1.VOB.ini" records
// VTS_01_1.VOB, a title VOB); nothing for any other name (a header list, a temporary file).
struct RecordName {
  std::string disc_file;  // as in the backup file's name
  RecordedFile kind = RecordedFile::kTitleVob;
};
std::optional<RecordName> ParseRecordName(const std::string& backup_file_name);

}  // namespace quadrel::dvd
