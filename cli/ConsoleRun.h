// The whole console program: banner, argument scan, and the run of each file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/ConsoleText.h"
#include "cli/RunRecord.h"
#include "core/Analysis.h"
#include "core/Engine.h"
#include "core/io/FileError.h"
#include "core/media/Codec.h"

namespace quadrel::cli {

enum ExitCode : int {
  kExitSuccess = 0,     // converted or listed
  kExitUsage = 1,       // no arguments; or the file is empty or cannot be read to its end
  kExitNoFile = 2,      // no argument names an existing entry; or an unknown long option or
                        // character set name
  kExitBadAspect = 3,   // the "-o" number lies outside 0-15
  kExitSameAspect = 4,  // the target equals the current code
  kExitNotMpeg = 5,     // not MPEG, or no sequence header
  kExitFailed = 6,      // the file could not be opened, analysed, converted or restored
};

// The environment variable that names the output's character set where no option does.
inline constexpr const char* kCharsetVariable = "QUADREL_OUTPUT_CHARSET";

struct RunOptions {
  // Wait between open attempts, in milliseconds (tests shorten it).
  uint32_t open_wait_ms = 50;
  // How the engine reads the video (Engine.h); the output never depends on it (tests vary it).
  size_t read_block_size = kDefaultReadBlockSize;
  size_t map_window_size = kDefaultMapWindowSize;
  // The value of QUADREL_OUTPUT_CHARSET; empty when it is unset or empty.
  std::string charset_variable;
  // Whether a file argument with wildcards ("*.mpg") stands for the names it matches. On Windows
  // the program expands them, as the shell leaves that to it; elsewhere the shell has (tests set
  // it to see the expansion on any system).
#ifdef _WIN32
  bool expand_wildcards = true;
#else
  bool expand_wildcards = false;
#endif
};

// What the command line asks of every file of a run.
struct RunSettings {
  bool list_mode = false;     // -l
  bool area_search = false;   // -r
  std::string aspect_option;  // the last -o, empty when none
  bool info = false;          // --info: analyse and print, change nothing
};

// Why an open failed, in the console's words (the line printed under the open failure).
std::string OpenFailureReason(const FileError& error);

// The console's side of the engine: nothing to pump, no stop, progress on one line (with the
// header list line when listing).
std::unique_ptr<EngineHooks> MakeConsoleHooks(Console& console, bool list_mode);
// The words of the engine's progress texts in the selected language.
ProgressWords ConsoleProgressWords();
// The message for an engine failure ("エラー終了(%d)" for a code without a text of its own);
// `codec` (ConversionJob::codec) names the video whose SPS cannot take the target; `backup_path`
// is the backup file a refusal names (ConversionJob::backup_path).
std::string EngineFailureText(int32_t result, CodecId codec = CodecId::kNone,
                              const std::string& backup_path = {});
// The word for a conversion's success: whether it created a backup file or added to one.
Message ConvertedText(int32_t result);
// The status of an engine result in a run with or without -l.
ItemStatus EngineStatus(int32_t result, bool list_mode);
// Prints the outcome of an engine result, with the SPS it left as they were
// (ConversionJob::headers_left) and the backup file a refusal names; returns the exit code it
// stands for. `message`, when given, gets the outcome's words; `codec` as for EngineFailureText.
int PrintOutcome(Console& console, int32_t result, bool list_mode, uint64_t headers_left = 0,
                 const std::string& backup_path = {}, std::string* message = nullptr,
                 CodecId codec = CodecId::kNone);

// Why an analysis did not succeed, as printed: the text (`line`: with a line feed of its own
// after it), the exit code and the status it stands for, with what `analysis` says of it (the
// codec the failure names, FailureCodec; where a container's structure is damaged).
struct AnalysisFailure {
  std::string text;
  bool line = false;
  int exit_code = 0;
  ItemStatus status = ItemStatus::kFailed;
};
AnalysisFailure DescribeAnalysisFailure(AnalysisStatus status, const FileAnalysis& analysis);
// Prints it; returns the exit code.
int ReportAnalysisFailure(Console& console, const AnalysisFailure& failure);

// `text` without the line feeds and blanks around it: the words of a message in --json.
std::string Trimmed(const std::string& text);

// How the run opens a file: for reading and writing, with the waits and retries of a conversion;
// with --info for reading only, waiting only before an attempt that follows a failed one (a look
// at a folder of files need not wait at each).
OpenHooks RunOpenHooks(bool info, const RunOptions& options);

// Analyses, converts or lists (or with --info only analyses) the file at `path`, printing as it
// goes; fills `record` and returns the exit code.
int RunFile(const std::string& path, const RunSettings& settings, Console& console,
            const RunOptions& options, ItemRecord& record);

// Runs quadrelcmd with its arguments and returns the exit code. Writes only to `console`.
int RunProgram(int argc, const char* const* argv, Console& console, const RunOptions& options);

}  // namespace quadrel::cli
