// One row of execute, toolkit-free: the job built from a row's texts and the switches read for that
// row, and its run on the worker thread (open test, file time kept, the engine).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Engine.h"

namespace quadrel::app {

// The texts execute reads from a row.
struct RowCells {
  std::string directory;    // sub-item 1, ending in a separator; in the file system's encoding
  std::string file_name;    // sub-item 0; in the file system's encoding
  std::string version;      // sub-item 2: "1", "2", "H.264" or "HEVC"
  std::string target_name;  // sub-item 4: a name of the version's aspect table (UTF-8)
};

// AspectCodeFromName's answer for a name not in the table.
inline constexpr int32_t kNoSuchAspect = 16;

struct RowJob {
  std::string path;         // directory + file name
  int32_t target_code = 0;  // 0 to last_code, else a name of no code (kNoSuchAspect, ...)
  int32_t last_code = 15;   // 15 (MPEG), 16 (H.264, HEVC: aspect_ratio_idc of table E-1)
  uint8_t flags = 0;        // FLAG_AREA_SEARCH when the area search is on
  bool keep_update_time = false;
};

// The MPEG version of a row: sub-item 2 as a decimal number; 0 (which selects the MPEG-2 table)
// when it is not one.
int32_t RowVersion(const std::string& version_text);

RowJob MakeRowJob(const RowCells& cells, bool keep_update_time, bool area_search);

// Panel 0 texts of a row's run, in this order.
enum class RowPhase {
  kOpened,       // the file could be opened: "Quadrel実行前"
  kEngineStart,  // the engine is called next: "Quadrel直前"
};

struct RowOutcome {
  enum class Kind {
    kEngineResult,   // the engine ran; `rc` and `fail_position` hold its answer
    kCannotOpen,     // the file was not opened for reading; nothing was touched
    kInvalidTarget,  // the target name is not in the version's table; nothing was touched
    kAborted,        // a stop was asked for before the engine was called; nothing was touched
  };
  Kind kind = Kind::kEngineResult;
  int32_t rc = 0;
  uint64_t fail_position = 0;
  bool aborted = false;            // kEngineResult: the stop flag was set when the engine returned
  uint64_t headers_left = 0;       // kEngineResult, H.264, HEVC: SPS left as they were
  CodecId codec = CodecId::kNone;  // kEngineResult: the video's codec, as the engine found it
  std::string backup_path{};       // kEngineResult: the backup file (ConversionJob::backup_path)
};

// Runs one row on the calling thread: checks the stop flag, tests that the file opens for
// reading, checks the target code, opens it for reading and writing and calls RewriteAspect on
// it, keeping its last-write time around the engine when asked to (whatever the engine returned).
// `show_phase` gets the panel texts' phases; `stop` is the window's abort flag.
RowOutcome PerformRowJob(const RowJob& job, EngineHooks& hooks, uint32_t header_search_limit,
                         const std::atomic<bool>& stop,
                         const std::function<void(RowPhase)>& show_phase);

}  // namespace quadrel::app
