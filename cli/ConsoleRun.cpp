#include "cli/ConsoleRun.h"

#include <iterator>
#include <memory>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/ConsoleDvd.h"
#include "cli/ConsoleRestore.h"
#include "core/Analysis.h"
#include "core/Engine.h"
#include "core/io/File.h"

namespace quadrel::cli {
namespace {

// The console's side of the engine: nothing to pump, no stop, progress on one line.
class ConsoleHooks final : public EngineHooks {
public:
  ConsoleHooks(Console& console, bool list_mode) : console_(console), list_mode_(list_mode) {}

  void Pump() override {}
  bool AbortRequested() override { return false; }
  void ShowWalkProgress(uint32_t) override {}

  void ShowMatchProgress(float, const std::string& status_text, const std::string& time_text,
                         const std::string& list_line) override {
    if (list_mode_) {
      console_.Print(status_text + " " + time_text + " " + list_line + "\r");
    } else {
      console_.Print(status_text + " " + time_text + "\r");
    }
    console_.Flush();
  }

  void ShowStreamIdError(uint64_t, const uint8_t bytes[3]) override {
    console_.Print("\n");
    console_.Print(Format(Translate(text::kStreamIdError), bytes[0], bytes[1], bytes[2]));
    console_.Print("\n");
  }

private:
  Console& console_;
  bool list_mode_;
};

void PrintBanner(Console& console) {
  console.Print(text::kBannerRule);
  console.Print(Format(Translate(text::kBannerLine), QUADREL_VERSION));
}

// The usage text without its last line, the "no file name" error.
void PrintUsage(Console& console) {
  for (size_t line = 0; line + 1 < std::size(text::kUsage); ++line) {
    console.Print(text::kUsage[line]);
  }
}

// Switches the console to the character set the option or else the environment names. False,
// after one line saying so, when that name is unusable.
bool SelectOutputCharset(const LongOptions& longs, const RunOptions& options, Console& console) {
  if (longs.output_charset) {
    if (longs.output_charset->empty()) {
      console.Print(text::kCharsetMissing);
      return false;
    }
    if (!console.SelectCharset(*longs.output_charset)) {
      console.Print(Format(Translate(text::kUnknownCharset), longs.output_charset->c_str(),
                           "--output-charset"));
      return false;
    }
    return true;
  }
  if (!options.charset_variable.empty() && !console.SelectCharset(options.charset_variable)) {
    console.Print(Format(Translate(text::kUnknownCharset), options.charset_variable.c_str(),
                         kCharsetVariable));
    return false;
  }
  return true;
}

void PrintEchoes(Console& console, const CommandLine& line) {
  for (char option : line.echoed) {
    console.Print(option == 'l' ? text::kOptionL : option == 'o' ? text::kOptionO : text::kOptionR);
  }
}

}  // namespace

ProgressWords ConsoleProgressWords() {
  return {Translate(text::kProgressStatus), Translate(text::kProgressTimeMinutes),
          Translate(text::kProgressTimeSeconds)};
}

std::unique_ptr<EngineHooks> MakeConsoleHooks(Console& console, bool list_mode) {
  return std::make_unique<ConsoleHooks>(console, list_mode);
}

// The message for an engine failure; every code the engine does not name gets "エラー終了(%d)".
std::string EngineFailureText(int32_t result, const std::string& backup_path) {
  const auto words = [](Message message) { return std::string(Translate(message)); };
  const auto naming = [&](Message message) {
    return Format(Translate(message), backup_path.c_str());
  };
  switch (result) {
    case RC_OPEN_FAILED:
      return words(text::kEngineOpenFailed);
    case RC_READ_BUFFER:
      return words(text::kEngineReadBuffer);
    case RC_NO_START_CODE:
      return words(text::kEngineNoStartCode);
    case RC_SIDE_NAME:
      return words(text::kEngineSideName);
    case RC_SIDE_CREATE:
      return words(text::kEngineSideCreate);
    case RC_WRITE_FAILED:
      return words(text::kEngineWriteFailed);
    case RC_NO_SEQUENCE_HEADER:
      return words(text::kEngineNoSequenceHeader);
    case RC_NO_ASPECT_INFO:
      return words(text::kNoAspectInfo);
    case RC_EXTENDED_SAR:
      return words(text::kEngineExtendedSar);
    case RC_EMULATION_PREVENTION:
      return words(text::kEngineEmulationPrevention);
    case RC_TARGET_RANGE:
      return words(text::kAvcAspectOutOfRange);
    case RC_BACKUP_UNREADABLE:
      return naming(text::kBackupUnreadable);
    case RC_NOT_A_BACKUP_FILE:
      return naming(text::kNotABackupFile);
    case RC_BACKUP_OTHER_VIDEO:
      return naming(text::kBackupOtherVideo);
    default:
      return Format(Translate(text::kErrorEnd), result);
  }
}

// Whether an engine failure says that the stream cannot be handled (an H.264 SPS that cannot
// take the target in place): nothing was created or changed.
bool CannotHandle(int32_t result) {
  return result == RC_NO_ASPECT_INFO || result == RC_EXTENDED_SAR ||
         result == RC_EMULATION_PREVENTION || result == RC_TARGET_RANGE;
}

Message ConvertedText(int32_t result) {
  switch (result) {
    case RC_BACKUP_CREATED:
      return text::kConvertedWithBackup;
    case RC_BACKUP_APPENDED:
      return text::kConvertedWithAppend;
    default:
      return text::kConverted;
  }
}

// Prints the outcome of the engine; returns the exit code it stands for.
int PrintOutcome(Console& console, int32_t result, bool list_mode, uint64_t headers_left,
                 const std::string& backup_path) {
  if (result >= 0) {
    if (list_mode) {
      console.Print(text::kListFinished);
    } else {
      console.Print("\n");
      console.PrintLine(Translate(ConvertedText(result)));
    }
    if (!list_mode && headers_left > 0) {
      console.Print(
          Format(Translate(text::kHeadersLeft), static_cast<unsigned long long>(headers_left)));
    }
    return kExitSuccess;
  }
  console.Print("\n");
  console.Print(EngineFailureText(result, backup_path));
  console.Print("\n");
  console.PrintLine(Format(Translate(text::kErrorEnd), result));
  return CannotHandle(result) ? kExitNotMpeg : kExitFailed;
}

// The text and exit code of an analysis that did not succeed.
int ReportAnalysisFailure(Console& console, AnalysisStatus status, uint8_t other_video_type) {
  switch (status) {
    case AnalysisStatus::kTrailingZeros:
      return kExitUsage;  // empty or unreadable: no message
    case AnalysisStatus::kHeadBuffer:
      console.Print(text::kHeadBuffer);
      return kExitFailed;
    case AnalysisStatus::kHeadEmpty:
      console.Print(text::kHeadEmpty);
      return kExitFailed;
    case AnalysisStatus::kTailBuffer:
      console.Print(text::kTailBuffer);
      return kExitFailed;
    case AnalysisStatus::kTailShort:
      console.Print(text::kTailShort);
      return kExitFailed;
    case AnalysisStatus::kNotMpeg:
      console.Print(text::kNotMpeg);
      return kExitNotMpeg;
    case AnalysisStatus::kNoSequenceHeader:
      console.Print(text::kNoSequenceHeader);
      return kExitNotMpeg;
    case AnalysisStatus::kNoMpegVideo:
      if (const char* other = OtherVideoName(other_video_type)) {
        console.Print(Format(Translate(text::kOtherVideo), other));
      } else {
        console.Print(text::kNoMpegVideo);
      }
      return kExitNotMpeg;
    case AnalysisStatus::kNoParameterSet:
      console.Print(text::kNoParameterSet);
      return kExitNotMpeg;
    case AnalysisStatus::kNoAspectInfo:
      console.PrintLine(Translate(text::kNoAspectInfo));
      return kExitNotMpeg;
    case AnalysisStatus::kScrambled:
      console.Print(text::kScrambled);
      return kExitNotMpeg;
    case AnalysisStatus::kOk:
      break;
  }
  return kExitFailed;
}

namespace {

// Analyses, converts or lists the named file.
int RunFile(const CommandLine& line, Console& console, const RunOptions& options) {
  const char* path = line.file_name.c_str();
  OpenHooks open_hooks;
  open_hooks.wait_ms = options.open_wait_ms;
  OpenResult opened = OpenWithRetry(path, open_hooks);
  if (!opened.opened) {
    // The given-up line keeps the blank line after it; the reason comes between them.
    console.Print(Format(Translate(text::kOpenGivenUp), static_cast<int>(opened.open_failures)));
    console.PrintLine(OpenFailureReason(opened.error) + "\n");
    return kExitFailed;
  }

  FileAnalysis analysis;
  analysis.open_failures = opened.open_failures;
  const AnalysisStatus status = AnalyzeFile(opened.file, analysis);
  if (status != AnalysisStatus::kOk) {
    return ReportAnalysisFailure(console, status, analysis.other_video_type);
  }

  if (analysis.open_failures >= 1) {
    console.Print(Format(Translate(text::kRetryCount), static_cast<int>(analysis.open_failures)));
  }
  console.Print(Format(Translate(text::kSourceAspect),
                       AspectText(analysis, analysis.current_aspect).c_str()));

  int target = analysis.automatic_target;
  if (!line.aspect_option.empty()) {
    const int number = AspectNumber(line.aspect_option);
    if (number < 0 || number > LastAspectCode(analysis)) {
      if (analysis.is_avc) {
        console.PrintLine(Translate(text::kAvcAspectOutOfRange));
      } else {
        console.Print(text::kAspectOutOfRange);
      }
      console.Print(Format(Translate(text::kAspectGiven), number));
      return kExitBadAspect;
    }
    target = number;
  } else if (analysis.is_avc && analysis.avc.automatic.kind == avc::AvcTarget::Kind::kNoEntry) {
    // 4:3 or 16:9, but no table entry gives the other shape: the user must choose.
    console.Print(Format(Translate(text::kNoAutomaticTarget), analysis.avc.automatic.wanted));
    return kExitSameAspect;
  }
  console.Print(Format(Translate(text::kTargetAspect), AspectText(analysis, target).c_str()));
  if (target == analysis.current_aspect) {
    console.Print(text::kSameAspect);
    return kExitSameAspect;
  }
  console.Print(InformationLine(analysis, /*with_version=*/true) + "\n");

  ConversionJob job;
  job.path = line.file_name;
  job.target_aspect = target;
  job.flags = static_cast<uint8_t>((line.list_mode ? FLAG_LIST_HEADERS : 0) |
                                   (line.area_search ? FLAG_AREA_SEARCH : 0));
  job.progress_words = ConsoleProgressWords();
  ConsoleHooks hooks(console, line.list_mode);
  // The engine works on the file the analysis read; its writes would move the last-write time,
  // which is kept as it was.
  return KeepLastWriteTime(opened.file, /*keep=*/true, [&] {
    const int32_t result = RewriteAspect(opened.file, job, hooks, kDefaultHeaderSearchLimit,
                                         options.read_block_size, options.map_window_size);
    const int exit_code =
        PrintOutcome(console, result, line.list_mode, job.headers_left, job.backup_path);
    if (result >= 0 && !line.list_mode) {
      PrintDiscHint(line.file_name, target, console);  // a title VOB of a disc, converted alone
    }
    return exit_code;
  });
}

}  // namespace

// Why an open failed, in the console's words.
std::string OpenFailureReason(const FileError& error) {
  switch (error.kind) {
    case FileErrorKind::kBusy:
      return Translate(text::kReasonBusy);
    case FileErrorKind::kInterrupted:
      return Translate(text::kReasonInterrupted);
    case FileErrorKind::kTooManyOpenFiles:
      return Translate(text::kReasonTooManyOpenFiles);
    case FileErrorKind::kNotRegularFile:
      return Translate(text::kReasonNotRegularFile);
    case FileErrorKind::kReadOnlyMedium:
      return Translate(text::kReasonReadOnlyMedium);
    case FileErrorKind::kNoPermission:
      return Translate(text::kReasonNoPermission);
    case FileErrorKind::kNotFound:
      return Translate(text::kReasonNotFound);
    case FileErrorKind::kSymlinkLoop:
      return Translate(text::kReasonSymlinkLoop);
    case FileErrorKind::kFailed:
      break;
  }
  std::string system_text = error.system_code != 0 ? SystemErrorText(error.system_code) : "";
  return system_text.empty() ? Format(Translate(text::kReasonUnknown), error.system_code)
                             : system_text;
}

int RunProgram(int argc, const char* const* argv, Console& console, const RunOptions& options) {
  const LongOptions longs = ScanLongOptions(argc, argv);
  if (!SelectOutputCharset(longs, options, console)) {
    return kExitNoFile;
  }
  // GNU-style queries come before everything, the banner included, so that tools such as
  // help2man read a clean first line. Nobody compares their bytes, so they follow the locale.
  if (longs.query != LongOptions::Query::kNone) {
    if (!longs.output_charset && options.charset_variable.empty()) {
      console.SelectCharset(LocaleCharset());
    }
    if (longs.query == LongOptions::Query::kVersion) {
      console.Print(text::kVersionLine);
    } else {
      PrintBanner(console);
      PrintUsage(console);
      console.Print(text::kLongOptions);
      console.Print(text::kFormats);
      console.Print(text::kDiscHelp);
      console.Print(text::kExitCodes);
      console.Print(text::kOpenFailureHelp);
    }
    return kExitSuccess;
  }
  PrintBanner(console);
  if (!longs.unknown.empty()) {
    PrintUsage(console);
    console.Print(Format(Translate(text::kUnknownOption), longs.unknown.c_str()));
    return kExitNoFile;
  }
  if (longs.restore_path) {
    return RunRestore(*longs.restore_path, console);
  }
  const int rest_count = static_cast<int>(longs.rest.size());
  if (rest_count <= 1) {
    for (const Message usage_line : text::kUsage) {
      console.Print(usage_line);
    }
    return kExitUsage;
  }
  const CommandLine line = ScanArguments(rest_count, longs.rest.data(),
                                         [](const char* path) { return File::EntryExists(path); });
  PrintEchoes(console, line);
  if (!line.file_found) {
    console.Print(text::kNoFile);
    return kExitNoFile;
  }
  if (const auto disc_folder = DiscFolderOf(line.file_name)) {
    return RunDisc(line, *disc_folder, console, options);
  }
  return RunFile(line, console, options);
}

}  // namespace quadrel::cli
