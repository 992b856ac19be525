// Reading the authored test discs as a test judges them: copies of a disc, every file's bytes,
// lsdvd's view of the titles (through libdvdread, as players read a disc) and FFprobe's view of a
// title VOB. The readers need the host tools (Tools.h); their callers skip without them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace quadrel::test {

// Copies the authored disc `name` (see DiscPath) to `to`, every file with the last-write time
// `time_ns`. False when the disc is not there.
bool CopyDisc(const std::string& name, const std::string& to, int64_t time_ns);

// Every file of a folder (not below it) with its bytes, by name.
using FolderBytes = std::map<std::string, Bytes>;
FolderBytes ReadFolder(const std::string& folder);

// Where two readings of a folder differ: per file, the positions and both bytes.
struct ByteChange {
  uint64_t position = 0;
  uint8_t before = 0;
  uint8_t after = 0;
  bool operator==(const ByteChange&) const = default;
};
using FolderChanges = std::map<std::string, std::vector<ByteChange>>;
// A file that came or went, or changed its size, shows as one change at position UINT64_MAX.
FolderChanges CompareFolders(const FolderBytes& before, const FolderBytes& after);

// What lsdvd tells of each title of the disc at `root`: "4/3" or "16/9", and the display format
// ("P&S + Letter", "?", ...). Empty when lsdvd fails.
struct LsdvdTitle {
  std::string aspect;
  std::string display_format;
};
std::vector<LsdvdTitle> Lsdvd(const std::string& root);

// The display aspect ratio FFprobe reads from the video of `path` ("4:3", "16:9").
std::string FfprobeDisplayAspect(const std::string& path);
// Any field of FFprobe's first video stream of `path` ("width", "r_frame_rate"), as it prints it.
std::string FfprobeField(const std::string& path, const std::string& field);

}  // namespace quadrel::test
