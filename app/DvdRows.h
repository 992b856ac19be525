// DVD-Video folders in the main window's list, toolkit-free: a dropped disc folder (or the folder
// above it) becomes one row per title set, of kind "DVD"; execute converts a row's title VOBs and
// title attributes as one unit, and restore gives the title set back from the disc's side files.
//
// A disc row's directory cell is the disc folder (ending in a separator) and its file name cell
// the title set ("VTS_01"); directory + file name is thus no file but names the title set, and
// RowJob's path carries it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/FileIntake.h"
#include "app/RowJob.h"
#include "core/Analysis.h"
#include "core/Engine.h"
#include "core/undo/Restore.h"

namespace quadrel::app {

// The stream cell of a disc row.
inline constexpr const char* kDiscStreamKind = "DVD";

bool IsDiscRow(const std::string& stream_cell);

struct DiscIntakeResult {
  std::vector<RowTexts> rows;  // one per title set, in order
  std::string message;         // when the disc cannot be taken in: the message box text
};

// When `path` names a disc folder or a folder holding one (see FindDiscFolder): its rows, each
// title set's title VOBs opened with `hooks` and analysed; or the message why there are none.
// Nothing when `path` is no such folder (it is then taken in as a file).
std::optional<DiscIntakeResult> TakeInDisc(const std::string& path, const OpenHooks& hooks);

// Converts the title set of a disc row (`job` as MakeRowJob makes it from the row) on the calling
// thread, as PerformRowJob does a file: the stop flag first, the disc read again and the title
// set analysed, the target checked (2 or 3 only), then its title VOBs and attributes converted
// with each file's last-write time kept when asked. Returns the row's status text.
std::string PerformDiscRowJob(const RowJob& job, EngineHooks& hooks, uint32_t header_search_limit,
                              const std::atomic<bool>& stop,
                              const std::function<void(RowPhase)>& show_phase);

// Restores the title set of a disc row (`path` = directory + file name cells) from the disc's
// side files; `callbacks` get each file's progress. Returns the row's status text.
std::string RestoreDiscRow(const std::string& path, const RestoreCallbacks& callbacks);

}  // namespace quadrel::app
