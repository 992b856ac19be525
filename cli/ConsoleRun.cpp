/*
 * Takes one video from opening to its exit code, and turns engine, analysis and open failures into
 * console texts. RunFile opens the file, RunOpened analyses it, SettleTarget fixes the aspect
 * code, and Convert runs the engine on the same open file; with --info the run stops before
 * Convert. Each stage prints its lines as it goes and adds to the same ItemRecord, so the record
 * of a run that ends early holds just what was known by then. The sign of an engine result
 * separates success from failure.
 */
#include "cli/ConsoleRun.h"

#include <iterator>
#include <memory>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/ConsoleDvd.h"
#include "core/Analysis.h"
#include "core/Engine.h"
#include "core/io/Clock.h"
#include "core/io/File.h"
#include "core/media/Codec.h"
#include "core/undo/Restore.h"

namespace quadrel::cli {
namespace {

// The console's side of the engine: nothing to pump, no stop, progress on one line.
class ConsoleHooks final : public EngineHooks {
public:
  // The console is held by reference, so it must outlive the hooks, including those
  // MakeConsoleHooks hands out.
  ConsoleHooks(Console& console, bool list_mode) : console_(console), list_mode_(list_mode) {}

  void Pump() override {}
  bool AbortRequested() override { return false; }
  void ShowWalkProgress(uint32_t) override {}

  // The text ends in a carriage return without a line feed, so the next update overwrites it. The
  // flush is needed because an unfinished line could otherwise stay in a buffer.
  void ShowMatchProgress(float, const std::string& status_text, const std::string& time_text,
                         const std::string& list_line) override {
    if (list_mode_) {
      console_.Print(status_text + " " + time_text + " " + list_line + "\r");
    } else {
      console_.Print(status_text + " " + time_text + "\r");
    }
    console_.Flush();
  }

  // The first line break leaves the progress line, which the error would otherwise overwrite. The
  // position the engine passes is not shown, just the three bytes.
  void ShowStreamIdError(uint64_t, const uint8_t bytes[3]) override {
    console_.Print("\n");
    console_.Print(Format(Translate(text::kStreamIdError), bytes[0], bytes[1], bytes[2]));
    console_.Print("\n");
  }

private:
  Console& console_;
  bool list_mode_;
};

}  // namespace

// The words are matched to their fields by position: status, minutes, seconds. Swapping two of
// them would still compile and put the wrong text in the progress line.
ProgressWords ConsoleProgressWords() {
  return {Translate(text::kProgressStatus), Translate(text::kProgressTimeMinutes),
          Translate(text::kProgressTimeSeconds)};
}

// The caller owns the object and sees the interface alone; Convert builds the same class on its
// stack.
std::unique_ptr<EngineHooks> MakeConsoleHooks(Console& console, bool list_mode) {
  return std::make_unique<ConsoleHooks>(console, list_mode);
}

// The name a text gives a codec ("H.264", "HEVC"); empty for none.
const char* CodecText(CodecId codec) {
  // CodecName may give null, which must not reach a %s in Format.
  const char* name = CodecName(codec);
  return name != nullptr ? name : "";
}

// The message for an engine failure; every code the engine does not name gets "エラー終了(%d)".
std::string EngineFailureText(int32_t result, CodecId codec, const std::string& backup_path) {
  const auto words = [](Message message) { return std::string(Translate(message)); };
  // For the messages that name the backup file; their texts take its path as the one argument.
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
      return Format(Translate(text::kNoAspectInfo), CodecText(codec));
    case RC_EXTENDED_SAR:
      return words(text::kEngineExtendedSar);
    case RC_EMULATION_PREVENTION:
      return words(text::kEngineEmulationPrevention);
    // The same text that SettleTarget prints when -o is out of range for this scheme, here for a
    // target the engine itself refused.
    case RC_TARGET_RANGE:
      return words(text::kAvcAspectOutOfRange);
    case RC_BACKUP_UNREADABLE:
      return naming(text::kBackupUnreadable);
    case RC_NOT_A_BACKUP_FILE:
      return naming(text::kNotABackupFile);
    case RC_BACKUP_OTHER_VIDEO:
      return naming(text::kBackupOtherVideo);
    case RC_DAMAGED_STRUCTURE:
      return words(text::kEngineDamaged);
    case RC_NO_CONTAINER_ROOM:
      return words(text::kEngineNoContainerRoom);
    default:
      return Format(Translate(text::kErrorEnd), result);
  }
}

// Whether an engine failure says that the stream cannot be handled (an SPS that cannot take the
// target in place, a container whose structure is damaged): nothing was created or changed.
bool CannotHandle(int32_t result) {
  // PrintOutcome and EngineStatus both ask here, which keeps exit code and status in step: a code
  // in this list gives kExitNotMpeg and kUnsupported, another negative code kExitFailed and
  // kFailed.
  return result == RC_NO_ASPECT_INFO || result == RC_EXTENDED_SAR ||
         result == RC_EMULATION_PREVENTION || result == RC_TARGET_RANGE ||
         result == RC_DAMAGED_STRUCTURE || result == RC_NO_CONTAINER_ROOM;
}

// Called for results of zero or more only. A result that is neither of the two backup codes gets
// the plain text, with no word of a backup.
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

// Zero counts as success. The list mode decides the word for it, since a listing converts nothing.
ItemStatus EngineStatus(int32_t result, bool list_mode) {
  if (result >= 0) {
    return list_mode ? ItemStatus::kListed : ItemStatus::kConverted;
  }
  return CannotHandle(result) ? ItemStatus::kUnsupported : ItemStatus::kFailed;
}

// Prints the outcome of the engine; returns the exit code it stands for.
int PrintOutcome(Console& console, int32_t result, bool list_mode, uint64_t headers_left,
                 const std::string& backup_path, std::string* message, CodecId codec) {
  // Collects what the record's message will hold, while the console gets the same words with its
  // own line breaks around them.
  std::string words;
  if (result >= 0) {
    if (list_mode) {
      words = Translate(text::kListFinished);
      console.Print(words);
    } else {
      words = Translate(ConvertedText(result));
      // Steps off the progress line, which ended in a carriage return, so that the outcome does
      // not overwrite it.
      console.Print("\n");
      console.PrintLine(words);
    }
    // Headers left over do not make the run a failure: the line is added to the message, and the
    // exit code stays kExitSuccess.
    if (!list_mode && headers_left > 0) {
      const std::string left =
          Format(Translate(text::kHeadersLeft), static_cast<unsigned long long>(headers_left));
      console.Print(left);
      words += "\n" + left;
    }
  } else {
    words = EngineFailureText(result, codec, backup_path);
    console.Print("\n");
    console.Print(words);
    console.Print("\n");
    // The closing line with the number goes to the console and is not added to the message.
    console.PrintLine(Format(Translate(text::kErrorEnd), result));
  }
  // A caller that keeps no message may pass null.
  if (message != nullptr) {
    *message = Trimmed(words);
  }
  if (result >= 0) {
    return kExitSuccess;
  }
  return CannotHandle(result) ? kExitNotMpeg : kExitFailed;
}

// Gives text, print style, exit code and status for a failed analysis but prints nothing;
// ReportAnalysisFailure does that. The braces fill AnalysisFailure by position, and the second
// value, `line`, selects PrintLine instead of Print.
AnalysisFailure DescribeAnalysisFailure(AnalysisStatus status, const FileAnalysis& analysis) {
  const CodecId codec = FailureCodec(status, analysis);
  const auto failed = [](std::string words) {
    return AnalysisFailure{std::move(words), false, kExitFailed, ItemStatus::kFailed};
  };
  const auto not_video = [](Message words) {
    return AnalysisFailure{Translate(words), false, kExitNotMpeg, ItemStatus::kNotVideo};
  };
  const auto unsupported = [](std::string words, bool line) {
    return AnalysisFailure{std::move(words), line, kExitNotMpeg, ItemStatus::kUnsupported};
  };
  switch (status) {
    case AnalysisStatus::kTrailingZeros:
      return {"", false, kExitUsage, ItemStatus::kEmpty};  // empty or unreadable: no message
    case AnalysisStatus::kHeadBuffer:
      return failed(text::kHeadBuffer);
    case AnalysisStatus::kHeadEmpty:
      return failed(text::kHeadEmpty);
    case AnalysisStatus::kTailBuffer:
      return failed(text::kTailBuffer);
    case AnalysisStatus::kTailShort:
      return failed(text::kTailShort);
    case AnalysisStatus::kNotMpeg:
      return not_video(text::kNotMpeg);
    case AnalysisStatus::kNoSequenceHeader:
      return not_video(text::kNoSequenceHeader);
    case AnalysisStatus::kNoParameterSet:
      return {Format(Translate(text::kNoParameterSet), CodecText(codec)), false, kExitNotMpeg,
              ItemStatus::kNotVideo};
    case AnalysisStatus::kNoMpegVideo:
      // With a codec that has a name the message names it; when CodecName gives null, the general
      // text is used instead.
      if (const char* other = CodecName(codec)) {
        return unsupported(Format(Translate(text::kOtherVideo), other), false);
      }
      return unsupported(Translate(text::kNoMpegVideo), false);
    case AnalysisStatus::kNoAspectInfo:
      // The one case that sets `line`, so its text goes through PrintLine.
      return unsupported(Format(Translate(text::kNoAspectInfo), CodecText(codec)), true);
    case AnalysisStatus::kScrambled:
      return unsupported(Translate(text::kScrambled), false);
    case AnalysisStatus::kDamaged:
      return unsupported(Format(Translate(text::kDamaged), analysis.stream_kind.c_str(),
                                analysis.damaged_unit.c_str(),
                                static_cast<unsigned long long>(analysis.damaged_position)),
                         false);
    case AnalysisStatus::kOk:
      break;
  }
  // Reached for kOk, which callers filter out beforehand, or for a value outside the enumerators.
  // The empty text prints nothing, but the exit code is still a failure.
  return failed("");
}

// An empty text without `line` prints nothing and still returns its code: kTrailingZeros ends
// silently with kExitUsage.
int ReportAnalysisFailure(Console& console, const AnalysisFailure& failure) {
  if (failure.line) {
    console.PrintLine(failure.text);
  } else if (!failure.text.empty()) {
    console.Print(failure.text);
  }
  return failure.exit_code;
}

// Strips carriage returns, line feeds and spaces from both ends; breaks inside the text and tabs
// stay. For "\r\nabc \n" the first kept index is 2 and the last 4, so 4 - 2 + 1 = 3 characters
// remain: "abc".
std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of("\r\n ");
  // Empty text, or text made of stripped characters alone, ends here; substr would throw on a
  // start of npos.
  if (begin == std::string::npos) {
    return std::string();
  }
  return text.substr(begin, text.find_last_not_of("\r\n ") - begin + 1);
}

namespace {

// Opens the file for the run (RunOpenHooks).
OpenResult OpenForRun(const std::string& path, bool info, const RunOptions& options) {
  return OpenWithRetry(path.c_str(), RunOpenHooks(info, options));
}

// The side files of a video beside it, when they are there: its backup file, its header list.
std::string ExistingSideFile(const std::string& path, const char* extension) {
  // Starts from the backup path and swaps its last four characters, so `extension` must be a dot
  // and three letters. With "/v/clip.ini" and ".txt", 11 - 4 = 7 is the position of the dot, and
  // the result is "/v/clip.txt". The length check keeps the unsigned subtraction from wrapping
  // round.
  std::optional<std::string> side = BackupFilePathFor(path);
  if (!side || side->size() < 4) {
    return std::string();
  }
  side->replace(side->size() - 4, 4, extension);
  return File::NameExists(*side) ? *side : std::string();
}

// Prints the source and target aspects and settles the target (-o, or the automatic one). The
// exit code and status when the run ends there, with the message in `message`.
std::optional<std::pair<int, ItemStatus>> SettleTarget(const FileAnalysis& analysis,
                                                       const RunSettings& settings,
                                                       Console& console, int32_t& target,
                                                       std::string& message) {
  console.Print(Format(Translate(text::kSourceAspect),
                       AspectText(analysis, analysis.current_aspect).c_str()));
  // A container that declares another aspect than the stream is reported but does not end the run.
  // The scheme decides whether the text speaks of the SPS or of the header.
  if (const auto disagreement = ContainerDisagreement(analysis)) {
    const Message words = analysis.video.scheme == AspectScheme::kTableE1
                              ? text::kAspectsDisagreeSps
                              : text::kAspectsDisagreeHeader;
    console.Print(
        Format(Translate(words), disagreement->stream.c_str(), disagreement->container.c_str()));
  }
  // The automatic target stands unless -o replaces it.
  target = analysis.automatic_target;
  if (!settings.aspect_option.empty()) {
    const int number = AspectNumber(settings.aspect_option);
    // Both ends of the range, 0 and LastAspectCode, are accepted. The upper end depends on the
    // analysed stream, so the option can be checked only after the analysis.
    if (number < 0 || number > LastAspectCode(analysis)) {
      if (analysis.video.scheme == AspectScheme::kTableE1) {
        message = Translate(text::kAvcAspectOutOfRange);
        console.PrintLine(message);
      } else {
        message = Translate(text::kAspectOutOfRange);
        console.Print(message);
      }
      const std::string given = Format(Translate(text::kAspectGiven), number);
      console.Print(given);
      // Each part is trimmed first, so exactly one line break stands between them in the record.
      message = Trimmed(message) + "\n" + Trimmed(given);
      return std::pair{kExitBadAspect, ItemStatus::kBadAspect};
    }
    // A valid -o skips the branch below, so the user's code also settles a video that has no
    // automatic target.
    target = number;
  } else if (analysis.video.automatic.kind == AutomaticChoice::Kind::kNoEntry) {
    // 4:3 or 16:9, but no code gives the other shape: the user must choose.
    message = Format(Translate(text::kNoAutomaticTarget), analysis.video.automatic.wanted);
    console.Print(message);
    // Tells RunOpened to leave the record's target unset. With --info the run goes on and ends as
    // analysed, yet the message about the missing target stays in the record.
    target = -1;
    if (settings.info) {
      return std::nullopt;  // a look goes on to the information line
    }
    return std::pair{kExitSameAspect, ItemStatus::kNoTarget};
  }
  console.Print(Format(Translate(text::kTargetAspect), AspectText(analysis, target).c_str()));
  // A target that changes nothing ends the run before the engine is called. A look carries on,
  // because it still has to print the information line.
  if (TargetChangesNothing(analysis, target) && !settings.info) {
    message = Translate(text::kSameAspect);
    console.Print(message);
    return std::pair{kExitSameAspect, ItemStatus::kAtTarget};
  }
  return std::nullopt;
}

// Converts or lists the analysed file through the engine, printing its progress and outcome.
int Convert(File& video, const std::string& path, int32_t target, const RunSettings& settings,
            Console& console, const RunOptions& options, ItemRecord& record) {
  // The job carries data both ways: path, target, flags and words go in, and after RewriteAspect
  // the backup path, codec and header counts are read from it.
  ConversionJob job;
  job.path = path;
  job.target_aspect = target;
  // The cast is needed because combining the flags with | yields an int.
  job.flags = static_cast<uint8_t>((settings.list_mode ? FLAG_LIST_HEADERS : 0) |
                                   (settings.area_search ? FLAG_AREA_SEARCH : 0));
  job.progress_words = ConsoleProgressWords();
  ConsoleHooks hooks(console, settings.list_mode);
  // The engine works on the file the analysis read; its writes would move the last-write time,
  // which is kept as it was.
  return KeepLastWriteTime(video, /*keep=*/true, [&] {
    // The engine has to run inside this callback, so that its writes fall within the span for
    // which KeepLastWriteTime preserves the time.
    const int32_t result = RewriteAspect(video, job, hooks, kDefaultHeaderSearchLimit,
                                         options.read_block_size, options.map_window_size);
    const int exit_code = PrintOutcome(console, result, settings.list_mode, job.headers_left,
                                       job.backup_path, &record.message, job.codec);
    // Comes after PrintOutcome, so the hint follows the outcome line. A failure or a listing
    // leaves the aspect as it was and needs no hint.
    if (result >= 0 && !settings.list_mode) {
      PrintDiscHint(path, target, console);  // a title VOB of a disc, converted alone
    }
    record.status = EngineStatus(result, settings.list_mode);
    record.headers_changed = job.headers_changed;
    record.headers_left = job.headers_left;
    // Recorded for a successful listing alone, so a list left beside the video by an earlier run
    // is not reported as the result of a conversion.
    if (settings.list_mode && result >= 0) {
      record.list_file = ExistingSideFile(path, ".txt");
    }
    return exit_code;
  });
}

// The file's part of a run once it is open: analysis, target, and the conversion or the look.
int RunOpened(OpenResult& opened, const std::string& path, const RunSettings& settings,
              Console& console, const RunOptions& options, ItemRecord& record) {
  FileAnalysis analysis;
  analysis.open_failures = opened.open_failures;
  const AnalysisStatus status = AnalyzeFile(opened.file, analysis);
  // A failed analysis ends the run before record.analysis is set, so a record carries an analysis
  // only when it succeeded.
  if (status != AnalysisStatus::kOk) {
    const AnalysisFailure failure = DescribeAnalysisFailure(status, analysis);
    record.status = failure.status;
    record.message = Trimmed(failure.text);
    return ReportAnalysisFailure(console, failure);
  }
  record.analysis = analysis;
  // Shown when the file did open, but only after failed attempts; a file that never opened gets
  // its count in RunFile.
  if (analysis.open_failures >= 1) {
    console.Print(Format(Translate(text::kRetryCount), static_cast<int>(analysis.open_failures)));
  }
  int32_t target = 0;
  if (const auto end = SettleTarget(analysis, settings, console, target, record.message)) {
    record.status = end->second;
    return end->first;
  }
  // SettleTarget leaves -1 when a look found no automatic target; that is no aspect code, so it
  // stays out of the record.
  if (target >= 0) {
    record.target = target;
  }
  console.Print(InformationLine(analysis, /*with_version=*/true) + "\n");
  // The look ends here, after the information line and before Convert, the step that lets the
  // engine work on the file.
  if (settings.info) {
    record.status = ItemStatus::kAnalysed;
    return kExitSuccess;
  }
  return Convert(opened.file, path, target, settings, console, options, record);
}

}  // namespace

// Without `info` only the waiting time is set, and the other hooks keep their defaults. With it
// the file is opened for reading, and a wait asked for before the first failed attempt is skipped,
// so a file that opens at once costs no delay.
OpenHooks RunOpenHooks(bool info, const RunOptions& options) {
  OpenHooks hooks;
  hooks.wait_ms = options.open_wait_ms;
  if (info) {
    hooks.access = AccessMode::kRead;
    // Both lambdas hold a share of this flag, since they are called after this function has
    // returned; a reference to a local would dangle. Once set it stays set, so the later waits
    // take their full time.
    auto failed = std::make_shared<bool>(false);
    hooks.on_failed_attempt = [failed](uint32_t) { *failed = true; };
    hooks.wait = [failed](uint32_t ms) {
      if (*failed) {
        SleepMilliseconds(ms);
      }
    };
  }
  return hooks;
}

int RunFile(const std::string& path, const RunSettings& settings, Console& console,
            const RunOptions& options, ItemRecord& record) {
  record.type = ItemType::kFile;
  record.path = path;
  OpenResult opened = OpenForRun(path, settings.info, options);
  if (!opened.opened) {
    // The given-up line keeps the blank line after it; the reason comes between them.
    const std::string given_up =
        Format(Translate(text::kOpenGivenUp), static_cast<int>(opened.open_failures));
    const std::string reason = OpenFailureReason(opened.error);
    console.Print(given_up);
    console.PrintLine(reason + "\n");
    record.status = ItemStatus::kFailed;
    record.message = Trimmed(given_up) + "\n" + reason;
    record.exit_code = kExitFailed;
  } else {
    record.exit_code = RunOpened(opened, path, settings, console, options, record);
  }
  // SettleTarget stores some messages with the line breaks meant for the console; this removes
  // them whichever way the run ended.
  record.message = Trimmed(record.message);
  // Looked up last, so that a backup file created by this very run is found. It is also recorded
  // after a failure or a look if one is there.
  record.backup_file = ExistingSideFile(path, ".ini");
  return record.exit_code;
}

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
    // No fixed wording for this kind, so the system's own text is used below.
    case FileErrorKind::kFailed:
      break;
  }
  // Code 0 carries no system error to describe, so the lookup is skipped. It then gets the general
  // text with the number, as does a code for which the system returns an empty text.
  std::string system_text = error.system_code != 0 ? SystemErrorText(error.system_code) : "";
  return system_text.empty() ? Format(Translate(text::kReasonUnknown), error.system_code)
                             : system_text;
}

}  // namespace quadrel::cli
