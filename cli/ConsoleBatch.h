// Several files in one run: the items the file arguments stand for (the files under a folder
// with -R, a DVD-Video folder as one unit), each run in turn with its own block of output, and
// the worst of their exit codes. One plain file runs exactly as it always has.
#pragma once

#include <string>
#include <vector>

#include "cli/ConsoleRun.h"
#include "cli/ConsoleText.h"

namespace quadrel::cli {

struct BatchOptions {
  bool recursive = false;  // -R: a folder stands for the files under it
  bool expanded = false;   // a wildcard stood for the names
  bool restore = false;    // --restore: each item is restored
  bool json = false;       // --json: one JSON object per item on `out`
};

// Runs the item each name stands for, in order. `text` gets the texts (it writes nothing under
// --json), `out` the JSON objects. Returns the highest exit code of the items run, 0 when none
// was.
//
// With -R a folder that is not a DVD-Video folder stands for the regular files under it, walked
// in a stable order without following a link: each is taken when its content is video this
// program knows (with --restore: and when it has a backup file), skipped and counted otherwise;
// a DVD-Video folder found there is one item, not entered. An item whose file another item of the
// run already named (another name of it, a link) is skipped as well. When the names stand for
// more than one item, or a folder or wildcard stood for them, each file's block begins with its
// name (after "(n/total) " where the output is a terminal) and a line counting the items handled
// and skipped ends the run.
int RunBatch(const std::vector<std::string>& names, const RunSettings& settings,
             const BatchOptions& batch, Console& text, Console& out, const RunOptions& options);

}  // namespace quadrel::cli
