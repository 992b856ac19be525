// What each item of a run came to: what --json writes of it (JsonOutput.h), filled as the item is
// run beside the texts printed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Analysis.h"

namespace quadrel::cli {

// The outcome of an item, named in --json by a word that stays (see StatusWord).
enum class ItemStatus {
  kConverted,      // 0: converted (also when nothing needed a byte changed)
  kListed,         // 0: -l, the headers listed
  kAnalysed,       // 0: --info, nothing changed
  kRestored,       // 0: --restore
  kEmpty,          // 1: the file is empty or cannot be read to its end
  kMissing,        // 2: no entry of that name
  kBadAspect,      // 3: the -o number is out of range
  kAtTarget,       // 4: the target equals the current aspect
  kNoTarget,       // 4: H.264 without an automatic target
  kNotVideo,       // 5: not MPEG or H.264 video
  kUnsupported,    // 5: video that cannot be changed in place (HEVC, scrambled, no aspect field)
  kFailed,         // 6: an open, read, write or conversion failed
  kNoBackup,       // 6: --restore without a backup file
  kInvalidBackup,  // 6: --restore with a backup file that does not fit
};

const char* StatusWord(ItemStatus status);

// One title set of a disc.
struct TitleSetRecord {
  std::string name;                    // "VTS_01"
  std::optional<FileAnalysis> stream;  // its first title VOB's, once analysed (size and playing
                                       // time of all its title VOBs)
  uint8_t ifo_display_aspect = 0;      // the video attributes' display aspect ratio (0 4:3, 3 16:9)
  const char* plan = nullptr;          // "convert", "at-target", "mpeg-1", "other-aspect"
  std::optional<int32_t> target;       // the aspect code it gets
  uint64_t headers_changed = 0;
};

enum class ItemType { kFile, kDisc, kRestore };

struct ItemRecord {
  ItemType type = ItemType::kFile;
  std::string path;  // as named on the command line, or as the walk of a folder found it
  // A file: its analysis once it succeeded, and the target planned for it.
  std::optional<FileAnalysis> analysis;
  std::optional<int32_t> target;
  ItemStatus status = ItemStatus::kFailed;
  int exit_code = 0;
  uint64_t headers_changed = 0;  // the headers (SPS) written, or listed with -l
  uint64_t headers_left = 0;     // H.264: the SPS left as they were
  std::string backup_file;       // the backup file when one is there after the run
  std::string list_file;         // -l: the header list written
  std::string message;           // the outcome in the user's language, as printed
  // A disc: its folder, the folder of its side files, its title sets.
  std::string disc_folder;
  std::string side_folder;
  std::vector<TitleSetRecord> title_sets;
};

}  // namespace quadrel::cli
