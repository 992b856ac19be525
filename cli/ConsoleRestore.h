// quadrelcmd --restore: one video put back from its backup file.
#pragma once

#include <string>

#include "cli/ConsoleText.h"

namespace quadrel::cli {

// Restores the video at `path` (banner already printed) and returns the exit code: 0 restored,
// 2 no entry of that name, 6 the backup file is missing or invalid, the video did not open, or a
// write failed. Prints the video's name and the outcome. The video's last-write time is kept.
int RunRestore(const std::string& path, Console& console);

}  // namespace quadrel::cli
