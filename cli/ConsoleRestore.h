// quadrelcmd --restore: one video put back from its backup file (a disc folder: every file of
// the disc from its side files, see ConsoleDvd.h).
#pragma once

#include <string>

#include "cli/ConsoleText.h"
#include "cli/RunRecord.h"
#include "core/undo/Restore.h"

namespace quadrel::cli {

// Restores the video at `path` (banner already printed) and returns the exit code: 0 restored,
// 2 no entry of that name, 6 the backup file is missing or invalid, the video did not open, or a
// write failed. Prints the video's name and the outcome, and fills `record`. The video's
// last-write time is kept.
int RunRestore(const std::string& path, Console& console, ItemRecord& record);

// The outcome line of one restore ("復元済\n", ...).
std::string RestoreOutcomeText(RestoreStatus status);

}  // namespace quadrel::cli
