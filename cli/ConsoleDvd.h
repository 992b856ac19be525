// quadrelcmd on a DVD-Video folder: the disc converted or listed title set by title set, and
// restored as a whole; and the line that points from a single title VOB to its disc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/ConsoleRun.h"
#include "cli/ConsoleText.h"
#include "cli/RunRecord.h"

namespace quadrel::cli {

// The disc folder `path` stands for when it names a folder that is a DVD-Video folder (VIDEO_TS
// in any letter case, or a folder holding VIDEO_TS.IFO) or holds one; nothing otherwise (a folder
// without a disc is taken as a file, which does not open).
std::optional<std::string> DiscFolderOf(const std::string& path);

// Analyses every title set of the disc in `disc_folder` (which `path` named), prints what each
// declares and will get, then converts (or with -l lists) them; returns the exit code and fills
// `record`. Nothing changes before every information file and every title VOB has been checked,
// nor when -o gives a code other than 2 or 3; with --info nothing changes at all (the files are
// opened for reading only).
int RunDisc(const std::string& path, const std::string& disc_folder, const RunSettings& line,
            Console& console, const RunOptions& options, ItemRecord& record);

// --restore on a disc: every file recorded among its side files gets its bytes back. Prints each
// file with its outcome; returns the exit code (0 all restored, 6 otherwise or with nothing
// recorded) and fills the outcome of `record`. Last-write times are kept.
int RunDiscRestore(const std::string& disc_folder, Console& console, ItemRecord& record);

// After the title VOB `vob_path` was converted alone to `target`: when it belongs to a title set
// whose information file now declares another aspect, prints one line that names the disc folder
// to convert instead.
void PrintDiscHint(const std::string& vob_path, int32_t target, Console& console);

}  // namespace quadrel::cli
