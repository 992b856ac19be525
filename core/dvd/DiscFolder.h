// A DVD-Video folder read from the disk: where it is, its title sets and their files, and where
// each title set's title attributes lie in the information files. Everything is checked before
// anything changes: a folder that ReadDisc accepts can be converted file by file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Expected.h"
#include "core/dvd/DiscNames.h"
#include "core/dvd/IfoLayout.h"

namespace quadrel::dvd {

// Byte 0 of a title set's title attributes in one information file.
struct AttributeSite {
  std::string path;       // the information file
  uint64_t position = 0;  // where byte 0 lies in it
  uint8_t byte0 = 0;      // as read
};

struct TitleSet {
  int number = 0;                       // 1-99
  std::string name;                     // "VTS_01"
  std::vector<std::string> title_vobs;  // full paths, VTS_nn_1.VOB first
  // The title attributes in the order a conversion writes them: VTS_nn_0.IFO, VTS_nn_0.BUP, the
  // copy in VIDEO_TS.IFO, the copy in VIDEO_TS.BUP (the .BUP files where there are any).
  std::vector<AttributeSite> attributes;

  // The title attributes as the title set's own information file has them.
  VideoAttributes ifo_attributes() const { return DecodeVideoAttributes(attributes[0].byte0); }
};

struct Disc {
  std::string folder;       // the disc folder (VIDEO_TS), without a separator at its end
  std::string side_folder;  // its side folder, beside it
  std::vector<TitleSet> title_sets;
};

enum class DiscError {
  kNotListed,        // the disc folder cannot be read
  kNames,            // its files are no whole disc: see `name_error`
  kNoTitleSets,      // the manager names no title set
  kUnreadable,       // an information file cannot be read: `file`
  kNotDvdVideo,      // an information file is no DVD-Video one: `file`, `ifo_error`
  kTitleSetsDiffer,  // the manager's title sets and the folder's differ: `file` the first one
                     // missing or too many (VTS_03_0.IFO); the .BUP's count and the .IFO's differ
};

struct DiscProblem {
  DiscError error = DiscError::kNotListed;
  std::string file;  // the file concerned (a name in the disc folder), where there is one
  DiscNameError name_error = DiscNameError::kNoManager;
  IfoError ifo_error = IfoError::kTooShort;
};

// The disc folder `path` stands for: the path itself when it is named VIDEO_TS (any letter case)
// or holds VIDEO_TS.IFO, else its one entry that is a folder named VIDEO_TS. Nothing when `path`
// is no folder or neither holds.
std::optional<std::string> FindDiscFolder(const std::string& path);

// Reads the disc in `disc_folder` (as FindDiscFolder gives it): its names, and the information
// files of the manager and of every title set, checked as IfoLayout checks them. The manager's
// title sets must be exactly the folder's: 1 to its count, each with its files.
Expected<Disc, DiscProblem> ReadDisc(const std::string& disc_folder);

// Where a VOB given alone belongs: the disc folder and the title set whose title video it is.
struct VobHome {
  std::string disc_folder;
  TitleSet title_set;
};

// The disc and title set of `vob_path` when it is a title VOB (VTS_nn_k.VOB, k 1-9) in a folder
// that ReadDisc accepts; nothing otherwise.
std::optional<VobHome> FindVobHome(const std::string& vob_path);

}  // namespace quadrel::dvd
