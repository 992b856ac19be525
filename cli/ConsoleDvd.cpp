/*
 * Analyses, lists, converts or restores a DVD-Video folder on the console, filling an item record
 * alongside the printed text. A run reads the disc, then analyses and plans its title sets, and
 * converts the first one only when that pass has gone through without a failure. The plans and the
 * record's title set entries are appended in the disc's own order, and the later loops find them
 * by the same index. Restoring takes a separate, shorter path that reports file by file. A last
 * function compares a single VOB's new aspect with what its disc declares and prints a hint when
 * they differ.
 */
#include "cli/ConsoleDvd.h"

#include <memory>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ConsoleRestore.h"
#include "core/dvd/DiscFolder.h"
#include "core/dvd/DiscNames.h"
#include "core/dvd/DiscRestore.h"
#include "core/dvd/TitleSetAnalysis.h"
#include "core/dvd/TitleSetConversion.h"
#include "core/mpeg/CodeTables.h"

namespace quadrel::cli {
namespace {

using dvd::Disc;
using dvd::TitleSet;
using dvd::TitleSetAnalysis;
using dvd::TitleSetPlan;
using dvd::TitleSetTarget;

#ifdef _WIN32
// find_last_of takes this as a set of characters, so on Windows either slash ends a folder name.
constexpr const char* kSeparators = "\\/";
#else
constexpr const char* kSeparators = "/";
#endif

std::string FileNameOf(const std::string& path) {
  // "VIDEO_TS/VTS_01_1.VOB" gives "VTS_01_1.VOB", a name without a separator comes back whole, and
  // a path ending in a separator gives an empty string.
  const size_t separator = path.find_last_of(kSeparators);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// "4:3", "16:9", or the reserved code the attributes hold.
std::string IfoAspectName(uint8_t display_aspect_ratio) {
  switch (display_aspect_ratio) {
    case dvd::kDisplayAspect4x3:
      // The name comes from the MPEG-2 table whatever version the streams have; the stream's own
      // aspect is looked up by its version in PrintTitleSet.
      return AspectNameTable(2)[dvd::kAspectCode4x3];
    case dvd::kDisplayAspect16x9:
      return AspectNameTable(2)[dvd::kAspectCode16x9];
    default:
      return Format(Translate(text::kIfoAspectReserved), static_cast<int>(display_aspect_ratio));
  }
}

std::string IfoErrorText(dvd::IfoError error) {
  // There is no default label, so a compiler that checks enum switches can point out an enumerator
  // added later. The last case breaks out to the final return, which also serves a value outside
  // the enumeration.
  switch (error) {
    case dvd::IfoError::kTooShort:
      return Translate(text::kIfoTooShort);
    case dvd::IfoError::kWrongIdentifier:
      return Translate(text::kIfoWrongIdentifier);
    case dvd::IfoError::kTitleSetTable:
      return Translate(text::kIfoTitleSetTable);
    case dvd::IfoError::kTitleSetCount:
      break;
  }
  return Translate(text::kIfoTitleSetCount);
}

// Why the disc cannot be converted, as printed, with its exit code.
std::pair<std::string, int> DiscProblemText(const dvd::DiscProblem& problem) {
  const char* file = problem.file.c_str();
  // A folder or file that cannot be read gives kExitFailed, while contents that do not make up a
  // usable disc give kExitNotMpeg. RunDisc derives the record's status from this split, so a new
  // case has to pick its code with that in mind.
  switch (problem.error) {
    case dvd::DiscError::kNotListed:
      return {Translate(text::kDiscNotListed), kExitFailed};
    case dvd::DiscError::kUnreadable:
      return {Format(Translate(text::kDiscUnreadable), file), kExitFailed};
    case dvd::DiscError::kNames:
      if (problem.name_error == dvd::DiscNameError::kNoManager) {
        return {Translate(text::kDiscNoManager), kExitNotMpeg};
      }
      if (problem.name_error == dvd::DiscNameError::kSameNameTwice) {
        return {Format(Translate(text::kDiscSameNameTwice), file), kExitNotMpeg};
      }
      return {Format(Translate(text::kDiscFileMissing), file), kExitNotMpeg};
    case dvd::DiscError::kNoTitleSets:
      return {Translate(text::kDiscNoTitleSets), kExitNotMpeg};
    case dvd::DiscError::kNotDvdVideo:
      return {
          Format(Translate(text::kDiscNotDvdVideo), file, IfoErrorText(problem.ifo_error).c_str()),
          kExitNotMpeg};
    case dvd::DiscError::kTitleSetsDiffer:
      break;
  }
  return {Format(Translate(text::kDiscTitleSetsDiffer), file), kExitNotMpeg};
}

// These words go into the record as they stand, untranslated, unlike the printed texts.
const char* PlanWord(TitleSetPlan plan) {
  switch (plan) {
    case TitleSetPlan::kConvert:
      return "convert";
    case TitleSetPlan::kAtTarget:
      return "at-target";
    case TitleSetPlan::kMpeg1:
      return "mpeg-1";
    case TitleSetPlan::kNoDvdCode:
      break;
  }
  return "other-aspect";
}

// Prints what a title set declares and will get, and notes it in `record`. The exit code when it
// cannot be converted at all (a title VOB that does not open or is no MPEG video), else nothing.
std::optional<int> PrintTitleSet(Console& console, const TitleSet& set,
                                 const TitleSetAnalysis& analysis, const TitleSetTarget& target,
                                 ItemRecord& record) {
  console.Print(Format(Translate(text::kDiscTitleSet), set.name.c_str(),
                       static_cast<int>(set.title_vobs.size())));
  // Added before the checks below, so a title set that fails still appears in the record, and
  // entry i stays the disc's title set i. The reference holds only until the next entry is
  // appended.
  TitleSetRecord& noted = record.title_sets.emplace_back();
  noted.name = set.name;
  noted.ifo_display_aspect = analysis.ifo.display_aspect_ratio;
  // Tested before ok(), since a file that never opened has no stream to describe: its message is
  // built from the number of attempts and the reason for the last error text instead.
  if (!analysis.opened) {
    const std::string given_up =
        Format(Translate(text::kOpenGivenUp), static_cast<int>(analysis.open_failures));
    const std::string reason = OpenFailureReason(analysis.open_error);
    console.Print(FileNameOf(analysis.file) + "\n");
    console.Print(given_up);
    console.PrintLine(reason + "\n");
    record.status = ItemStatus::kFailed;
    record.message = FileNameOf(analysis.file) + "\n" + Trimmed(given_up) + "\n" + reason;
    return kExitFailed;
  }
  if (!analysis.ok()) {
    const AnalysisFailure failure = DescribeAnalysisFailure(analysis.status, analysis.stream);
    console.Print(FileNameOf(analysis.file) + "\n");
    record.status = failure.status;
    record.message = FileNameOf(analysis.file) + "\n" + Trimmed(failure.text);
    return ReportAnalysisFailure(console, failure);
  }
  const FileAnalysis& stream = analysis.stream;
  // Noted only after both checks, so the entry of a failed title set carries neither a stream nor
  // a plan from here.
  noted.stream = stream;
  noted.plan = PlanWord(target.plan);
  if (stream.open_failures >= 1) {
    console.Print(Format(Translate(text::kRetryCount), static_cast<int>(stream.open_failures)));
  }
  const NameTable& names = AspectNameTable(stream.mpeg_version);
  // The mask keeps the index within 0 to 15: a value of 19, for example, would look up entry 3.
  console.Print(Format(Translate(text::kDiscSourceAspect), names[stream.current_aspect & 15u],
                       IfoAspectName(analysis.ifo.display_aspect_ratio).c_str()));
  switch (target.plan) {
    case TitleSetPlan::kConvert:
    case TitleSetPlan::kAtTarget:
      // The target is noted for these two plans alone; the other two leave the field as it was
      // created.
      noted.target = target.aspect_code;
      console.Print(
          Format(Translate(text::kTargetAspect), names[static_cast<size_t>(target.aspect_code)]));
      if (target.plan == TitleSetPlan::kAtTarget) {
        console.Print(text::kSameAspect);
      }
      break;
    case TitleSetPlan::kMpeg1:
      console.Print(text::kDiscMpeg1);
      break;
    case TitleSetPlan::kNoDvdCode:
      console.Print(text::kDiscNoDvdCode);
      break;
  }
  console.Print(InformationLine(stream, /*with_version=*/true) + "\n");
  return std::nullopt;
}

// Converts or lists one title set, printing each file and its outcome and counting the headers
// written (or listed) in `noted`. False after a failure, with its words in `stopped`.
bool RunTitleSet(Console& console, const Disc& disc, const TitleSet& set,
                 const TitleSetTarget& target, const RunSettings& line, TitleSetRecord& noted,
                 std::string& stopped) {
  dvd::TitleSetJob job;
  job.aspect_code = target.aspect_code;
  // The two flags are independent and may both be set. Combining them yields an int, hence the
  // cast back to one byte.
  job.flags = static_cast<uint8_t>((line.list_mode ? FLAG_LIST_HEADERS : 0) |
                                   (line.area_search ? FLAG_AREA_SEARCH : 0));
  job.keep_last_write_time = true;
  job.progress_words = ConsoleProgressWords();
  // The hooks are passed on by reference, so this owner has to live until ConvertTitleSet returns.
  const std::unique_ptr<EngineHooks> hooks = MakeConsoleHooks(console, line.list_mode);
  dvd::TitleSetReports reports;
  // Tells title VOBs from the other files the job reports. The comparison is by exact text, so a
  // reported path has to be spelt as in title_vobs.
  const auto is_vob = [&set](const std::string& path) {
    for (const std::string& vob : set.title_vobs) {
      if (vob == path) {
        return true;
      }
    }
    return false;
  };
  reports.file_started = [&](const std::string& path) {
    // A VOB's name is printed and flushed ahead of its work, so it is visible while the work goes
    // on. Any other file gets its name together with its outcome when it is finished.
    if (is_vob(path)) {
      console.Print(FileNameOf(path) + "\n");
      console.Flush();
    }
  };
  reports.file_finished = [&](const dvd::TitleSetFileResult& file) {
    if (is_vob(file.path)) {
      // Summed over the title set: VOBs with 3 and 5 changed headers leave 8 if the count began at
      // 0. Other files add nothing.
      noted.headers_changed += file.headers_changed;
      PrintOutcome(console, file.rc, line.list_mode, 0, file.backup_path);
      return;
    }
    console.Print(FileNameOf(file.path) + " ");
    // Zero and above is a success whose value selects the text; a negative value is a failure,
    // printed in words and then as a number.
    if (file.rc >= 0) {
      console.PrintLine(Translate(ConvertedText(file.rc)));
    } else {
      console.Print(EngineFailureText(file.rc, CodecId::kNone, file.backup_path) + "\n");
      console.PrintLine(Format(Translate(text::kErrorEnd), file.rc));
    }
  };
  // The report functions hold references to locals of this function, so they must not be called
  // after it has returned.
  const dvd::TitleSetResult result = ConvertTitleSet(disc, set, job, *hooks, reports);
  if (result.rc < 0) {
    // A failure that is not tied to one file is reported under the title set's name.
    const std::string where =
        result.failed_path.empty() ? set.name : FileNameOf(result.failed_path);
    stopped = Format(Translate(text::kDiscStopped), where.c_str(), disc.folder.c_str());
    console.Print(stopped);
    return false;
  }
  return true;
}

}  // namespace

// The batch run uses this to sort the named arguments and, by comparing the result with the path
// itself, to recognise a disc folder during its walk.
std::optional<std::string> DiscFolderOf(const std::string& path) {
  return dvd::FindDiscFolder(path);
}

int RunDisc(const std::string& path, const std::string& disc_folder, const RunSettings& line,
            Console& console, const RunOptions& options, ItemRecord& record) {
  record.type = ItemType::kDisc;
  record.path = path;
  record.disc_folder = disc_folder;
  // Every return below goes through this, so the record's exit code matches the returned one. An
  // empty message leaves record.message alone, which preserves the words PrintTitleSet has already
  // stored.
  const auto end = [&record](int exit_code, ItemStatus status, const std::string& message) {
    record.exit_code = exit_code;
    record.status = status;
    if (!message.empty()) {
      record.message = Trimmed(message);
    }
    return exit_code;
  };
  // Stays empty without "-o", which leaves the choice of target to PlanTitleSet. AspectNumber
  // accepts non-digits too: "-o12" gives 12 and a bare "-o" gives -48, so the range check has to
  // come before the number is used.
  std::optional<int32_t> forced;
  if (!line.aspect_option.empty()) {
    const int number = AspectNumber(line.aspect_option);
    if (!dvd::IsDvdAspectCode(number)) {
      const std::string given = Format(Translate(text::kAspectGiven), number);
      console.Print(text::kDiscAspectNotDvd);
      console.Print(given);
      return end(kExitBadAspect, ItemStatus::kBadAspect,
                 Translate(text::kDiscAspectNotDvd) + given);
    }
    forced = number;
  }
  console.Print(Format(Translate(text::kDiscFolder), disc_folder.c_str()));
  const auto disc = dvd::ReadDisc(disc_folder);
  if (!disc) {
    const auto [words, exit_code] = DiscProblemText(disc.error());
    console.Print(words);
    return end(exit_code, exit_code == kExitFailed ? ItemStatus::kFailed : ItemStatus::kNotVideo,
               words);
  }

  const OpenHooks open_hooks = RunOpenHooks(line.info, options);
  std::vector<TitleSetTarget> targets;
  bool any_to_convert = false;
  for (const TitleSet& set : disc->title_sets) {
    const TitleSetAnalysis analysis = dvd::AnalyzeTitleSet(set, open_hooks);
    TitleSetTarget target;
    if (analysis.ok()) {
      // Planned only from a complete analysis. Otherwise the target keeps its defaults, but
      // PrintTitleSet then returns an exit code before looking at it, and it never reaches
      // `targets`.
      target = dvd::PlanTitleSet(analysis, forced);
    }
    // The first title set that fails ends the run for the whole disc, before any conversion.
    // PrintTitleSet has set the status, which is handed back unchanged.
    if (const auto exit_code = PrintTitleSet(console, set, analysis, target, record)) {
      return end(*exit_code, record.status, "");
    }
    any_to_convert = any_to_convert || target.plan == TitleSetPlan::kConvert;
    targets.push_back(target);
  }
  // Comes ahead of the listing and conversion steps, so with info set neither runs, whatever the
  // plans say.
  if (line.info) {
    return end(kExitSuccess, ItemStatus::kAnalysed, "");
  }
  // A listing lists every title set; a conversion needs one to convert.
  if (!line.list_mode && !any_to_convert) {
    return end(kExitSameAspect, ItemStatus::kAtTarget, Translate(text::kSameAspect));
  }
  // A backup file that is not its file's record refuses the disc before any of its files changes.
  for (size_t i = 0; i < disc->title_sets.size() && !line.list_mode; ++i) {
    if (targets[i].plan != TitleSetPlan::kConvert) {
      continue;
    }
    // Looks only at title sets that will be converted, in a loop of its own: checked inside the
    // conversion loop, a refusal for the second set would come after the first had been changed.
    if (const auto refused = dvd::CheckTitleSetRecords(disc.value(), disc->title_sets[i])) {
      console.Print(FileNameOf(refused->path));
      std::string words;
      const int exit_code =
          PrintOutcome(console, refused->rc, /*list_mode=*/false, 0, refused->backup_path, &words);
      return end(exit_code, ItemStatus::kFailed, words);
    }
  }
  for (size_t i = 0; i < disc->title_sets.size(); ++i) {
    // A listing passes over no title set, whatever its plan.
    if (!line.list_mode && targets[i].plan != TitleSetPlan::kConvert) {
      continue;
    }
    std::string stopped;
    if (!RunTitleSet(console, disc.value(), disc->title_sets[i], targets[i], line,
                     record.title_sets[i], stopped)) {
      // Nothing here undoes earlier title sets. If the second of three fails, the first stays
      // converted and the third is not started, so the side folder is recorded on this path as
      // well.
      record.side_folder = disc->side_folder;
      return end(kExitFailed, ItemStatus::kFailed, stopped);
    }
  }
  const std::string saved =
      Format(Translate(line.list_mode ? text::kDiscListFolder : text::kDiscSideFolder),
             disc->side_folder.c_str());
  console.Print(saved);
  record.side_folder = disc->side_folder;
  return end(kExitSuccess, line.list_mode ? ItemStatus::kListed : ItemStatus::kConverted, saved);
}

// The exit code is only returned here, not stored in the record as RunDisc does.
int RunDiscRestore(const std::string& disc_folder, Console& console, ItemRecord& record) {
  dvd::DiscRestoreReports reports;
  std::string failures;
  reports.file_finished = [&](const dvd::DiscRestoreStep& step) {
    const std::string file =
        Format(text::kDiscRestoreFile, step.title_set.c_str(), FileNameOf(step.path).c_str());
    const std::string outcome = RestoreOutcomeText(step.result.status);
    console.Print(file);
    console.Print(outcome);
    record.headers_changed += step.result.bytes_written;
    // Gathers just the lines of files that were not restored. With one failure among five files,
    // all five are printed but the record's message holds that one.
    if (step.result.status != RestoreStatus::kRestored) {
      failures += file + outcome;
    }
  };
  const dvd::DiscRestoreResult result =
      dvd::RestoreDisc(disc_folder, std::nullopt, reports, /*keep_last_write_time=*/true);
  // Set before the status is examined, so the record names the folder even when it held nothing to
  // restore from.
  record.side_folder = dvd::SideFolderFor(disc_folder);
  if (result.status == dvd::DiscRestoreStatus::kNoSideFiles) {
    console.Print(text::kNoBackupFile);
    record.status = ItemStatus::kNoBackup;
    record.message = Trimmed(Translate(text::kNoBackupFile));
    return kExitFailed;
  }
  const bool restored = result.status == dvd::DiscRestoreStatus::kRestored;
  record.status = restored ? ItemStatus::kRestored : ItemStatus::kFailed;
  record.message = Trimmed(restored ? Translate(text::kRestored) : failures);
  return restored ? kExitSuccess : kExitFailed;
}

// Prints a hint and changes nothing. It stays silent when the target is no DVD aspect code, when
// the VOB belongs to no disc, or when the disc's attributes already declare the target's aspect.
// The code test comes first because DisplayAspectOf is later given the same number.
void PrintDiscHint(const std::string& vob_path, int32_t target, Console& console) {
  if (!dvd::IsDvdAspectCode(target)) {
    return;
  }
  const auto home = dvd::FindVobHome(vob_path);
  if (!home) {
    return;
  }
  const dvd::VideoAttributes ifo = home->title_set.ifo_attributes();
  if (ifo.display_aspect_ratio == dvd::DisplayAspectOf(target)) {
    return;
  }
  console.Print(Format(Translate(text::kDiscHint),
                       FileNameOf(home->title_set.attributes[0].path).c_str(),
                       IfoAspectName(ifo.display_aspect_ratio).c_str(), home->disc_folder.c_str()));
}

}  // namespace quadrel::cli
