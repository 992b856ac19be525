/*
 * Fills the list with one row per title set of a DVD-Video folder, then converts or restores the
 * set a row stands for. Intake reads the disc and analyses its sets in order, giving either all
 * rows or one message. A row carries no link to the disc it came from: later jobs get just its
 * path, from which the folder and title set number are parsed back, and conversion reads and
 * analyses the disc anew. What TitleSetRow writes into the directory and file name cells must
 * therefore stay readable to ParseDiscRowPath. Failures come back as text for the user.
 */
#include "app/DvdRows.h"

#include "app/ResultTexts.h"
#include "core/base/TextFormat.h"
#include "core/dvd/DiscFolder.h"
#include "core/dvd/DiscRestore.h"
#include "core/dvd/TitleSetAnalysis.h"
#include "core/dvd/TitleSetConversion.h"
#include "core/mpeg/CodeTables.h"

namespace quadrel::app {
namespace {

using dvd::TitleSetPlan;

// The attribute's value is not itself an index into the names: it is first matched to an aspect
// code, which then picks the name from the MPEG-2 table whatever the stream's version.
std::string IfoAspectName(uint8_t display_aspect_ratio) {
  switch (display_aspect_ratio) {
    case dvd::kDisplayAspect4x3:
      return AspectNameTable(2)[dvd::kAspectCode4x3];
    case dvd::kDisplayAspect16x9:
      return AspectNameTable(2)[dvd::kAspectCode16x9];
    default:
      return Format(Translate(text::kIfoAspectReserved).c_str(),
                    static_cast<int>(display_aspect_ratio));
  }
}

std::string IfoErrorText(dvd::IfoError error) {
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

// Why a disc cannot be taken in or converted, in the window's words.
std::string DiscProblemText(const dvd::DiscProblem& problem) {
  const char* file = problem.file.c_str();
  switch (problem.error) {
    case dvd::DiscError::kNotListed:
      return Translate(text::kDiscNotListed);
    case dvd::DiscError::kUnreadable:
      return Format(Translate(text::kDiscUnreadable).c_str(), file);
    case dvd::DiscError::kNames:
      // A missing manager has a text without a file name. Name errors other than these two end at
      // the missing-file text, which takes one.
      if (problem.name_error == dvd::DiscNameError::kNoManager) {
        return Translate(text::kDiscNoManager);
      }
      if (problem.name_error == dvd::DiscNameError::kSameNameTwice) {
        return Format(Translate(text::kDiscSameNameTwice).c_str(), file);
      }
      return Format(Translate(text::kDiscFileMissing).c_str(), file);
    case dvd::DiscError::kNoTitleSets:
      return Translate(text::kDiscNoTitleSets);
    case dvd::DiscError::kNotDvdVideo:
      return Format(Translate(text::kDiscNotDvdVideo).c_str(), file,
                    IfoErrorText(problem.ifo_error).c_str());
    case dvd::DiscError::kTitleSetsDiffer:
      break;
  }
  return Format(Translate(text::kDiscTitleSetsDiffer).c_str(), file);
}

// Why a title set's VOBs cannot be taken in: the file concerned and the reason.
std::string TitleSetFailure(const dvd::TitleSetAnalysis& analysis) {
  const std::string name = SplitPath(analysis.file).file_name;
  // Checked before the status, since a failed open has a reason of its own. The first text ends in
  // a line break, so the reason stands on the second line.
  if (!analysis.opened) {
    return Format(Translate(text::kOpenGivenUp).c_str(), name.c_str(),
                  static_cast<int>(analysis.open_failures)) +
           OpenFailureReason(analysis.open_error);
  }
  return AnalysisFailureMessage(analysis.status, name, analysis.stream);
}

// Expects a successful analysis and at least one title VOB, as the directory is taken from the
// first. The plan is made with no target given, so the row shows the automatic one.
RowTexts TitleSetRow(const dvd::TitleSet& set, const dvd::TitleSetAnalysis& analysis) {
  const FileAnalysis& stream = analysis.stream;
  const NameTable& names = AspectNameTable(stream.mpeg_version);
  const dvd::TitleSetTarget target = dvd::PlanTitleSet(analysis, std::nullopt);
  // An MPEG-1 set is not converted, so its target cell repeats the current aspect.
  const int32_t target_code =
      target.plan == TitleSetPlan::kMpeg1 ? stream.current_aspect : target.aspect_code;
  // The mask keeps the index between 0 and 15 for any code, even a negative one: 3 stays 3, -1
  // becomes 15.
  const char* target_name = names[static_cast<size_t>(target_code & 15)];
  RowTexts row;
  switch (target.plan) {
    case TitleSetPlan::kConvert:
    // A set already at its target gets the same status as one that will change.
    case TitleSetPlan::kAtTarget:
      row[kColumnStatus] = Format(Translate(text::kWillConvert).c_str(), target_name,
                                  static_cast<int>(stream.open_failures));
      break;
    case TitleSetPlan::kMpeg1:
      row[kColumnStatus] = Translate(text::kDiscMpeg1);
      break;
    case TitleSetPlan::kNoDvdCode:
      row[kColumnStatus] = Translate(text::kDiscNoDvdCode);
      break;
  }
  row[kColumnFileName] = set.name;
  row[kColumnDirectory] = SplitPath(set.title_vobs.front()).directory;  // the disc folder
  row[kColumnVersion] = std::to_string(stream.mpeg_version);
  row[kColumnSourceAspect] = names[stream.current_aspect & 15u];
  row[kColumnTargetAspect] = target_name;
  row[kColumnInformation] =
      Format(text::kDiscInformation, IfoAspectName(analysis.ifo.display_aspect_ratio).c_str(),
             InformationLine(stream, /*with_version=*/false).c_str());
  row[kColumnStream] = kDiscStreamKind;
  return row;
}

// The disc folder and title set number a disc row's path names ("/x/VIDEO_TS/VTS_01").
struct DiscRowPath {
  std::string disc_folder;
  int title_set = 0;
};

// Compares the name with that of each possible title set instead of reading digits, so a near miss
// such as "VTS_1" yields nothing. "/x/VIDEO_TS/vts_01" gives folder "/x/VIDEO_TS" and number 1:
// case is folded and the directory's closing separator is cut off.
std::optional<DiscRowPath> ParseDiscRowPath(const std::string& path) {
  const PathParts parts = SplitPath(path);
  const std::string name = dvd::UpperCase(parts.file_name);
  for (int number = 1; number <= dvd::kMaxTitleSets; ++number) {
    // A bare "VTS_01" has no directory and is rejected; it would otherwise give an empty disc
    // folder.
    if (name == dvd::TitleSetName(number) && !parts.directory.empty()) {
      return DiscRowPath{parts.directory.substr(0, parts.directory.size() - 1), number};
    }
  }
  return std::nullopt;
}

}  // namespace

bool IsDiscRow(const std::string& stream_cell) {
  return stream_cell == kDiscStreamKind;
}

// Has three outcomes: nullopt for a path that is no disc, a result with a message and no rows, or
// a result with rows and an empty message.
std::optional<DiscIntakeResult> TakeInDisc(const std::string& path, const OpenHooks& hooks) {
  const auto disc_folder = dvd::FindDiscFolder(path);
  if (!disc_folder) {
    return std::nullopt;
  }
  DiscIntakeResult result;
  const auto disc = dvd::ReadDisc(*disc_folder);
  if (!disc) {
    result.message = Format(Translate(text::kDiscRefused).c_str(), disc_folder->c_str()) +
                     DiscProblemText(disc.error());
    return result;
  }
  for (const dvd::TitleSet& set : disc->title_sets) {
    const dvd::TitleSetAnalysis analysis = dvd::AnalyzeTitleSet(set, hooks);
    if (!analysis.ok()) {
      // One failing title set refuses the whole disc. If the third set fails, the rows already
      // made for the first two are dropped, so a message never comes with rows.
      result.rows.clear();
      result.message = TitleSetFailure(analysis);
      return result;
    }
    result.rows.push_back(TitleSetRow(set, analysis));
  }
  return result;
}

std::string PerformDiscRowJob(const RowJob& job, EngineHooks& hooks, uint32_t header_search_limit,
                              const std::atomic<bool>& stop,
                              const std::function<void(RowPhase)>& show_phase) {
  if (stop.load()) {
    return Translate(text::kAborted);
  }
  const auto row_path = ParseDiscRowPath(job.path);
  if (!row_path) {
    return Translate(text::kCannotOpenForReading);
  }
  // The folder may have changed since the row was made, so the disc is read again rather than
  // relied on from intake.
  const auto disc = dvd::ReadDisc(row_path->disc_folder);
  if (!disc) {
    return DiscProblemText(disc.error());
  }
  // Will point into the disc's own list, so `disc` must stay alive and unchanged until the
  // conversion is over. It stays null when the set is no longer on the disc.
  const dvd::TitleSet* set = nullptr;
  for (const dvd::TitleSet& candidate : disc->title_sets) {
    if (candidate.number == row_path->title_set) {
      set = &candidate;
    }
  }
  if (set == nullptr) {
    return Format(Translate(text::kDiscFileMissing).c_str(),
                  (dvd::TitleSetName(row_path->title_set) + "_0.IFO").c_str());
  }
  const dvd::TitleSetAnalysis analysis = dvd::AnalyzeTitleSet(*set, {});
  // An open failure gives the short status text here, not the two-line message of TitleSetFailure,
  // which serves the other failures.
  if (!analysis.opened) {
    return Translate(text::kCannotOpenForReading);
  }
  if (!analysis.ok()) {
    return TitleSetFailure(analysis);
  }
  // Comes before the target check, so an MPEG-1 set is reported as such whatever target the job
  // asks for.
  if (analysis.stream.mpeg_version == 1) {
    return Translate(text::kDiscMpeg1);
  }
  // Only 4:3 and 16:9 mean something on a disc; no other code reaches its files.
  if (!dvd::IsDvdAspectCode(job.target_code)) {
    return Translate(text::kInvalidTarget);
  }
  // The callback may be empty, and calling an empty std::function throws.
  if (show_phase) {
    show_phase(RowPhase::kOpened);
    show_phase(RowPhase::kEngineStart);
  }
  // Catches a stop raised during the reading and analysis above, before the conversion starts.
  if (stop.load()) {
    return Translate(text::kAborted);
  }
  dvd::TitleSetJob set_job;
  set_job.aspect_code = job.target_code;
  set_job.flags = job.flags;
  set_job.keep_last_write_time = job.keep_update_time;
  set_job.header_search_limit = header_search_limit;
  set_job.progress_words = EngineProgressWords();
  const dvd::TitleSetResult result = dvd::ConvertTitleSet(disc.value(), *set, set_job, hooks);
  // Looked at before the return code, so a stopped run reads as aborted even if its code is
  // negative. A stop raised just as the conversion ends is reported the same way.
  if (result.stopped || stop.load()) {
    return Translate(text::kAborted);
  }
  // A negative code is a failure; the text names the file it happened on, without its folder.
  if (result.rc < 0) {
    return Format(
        text::kDiscFileFailed, SplitPath(result.failed_path).file_name.c_str(),
        EngineResultText(result.rc, result.fail_position, CodecId::kNone, result.backup_path)
            .c_str());
  }
  return EngineResultText(result.rc, 0);
}

std::string RestoreDiscRow(const std::string& path, const RestoreCallbacks& callbacks) {
  // A path that names no title set gets the same answer as a set without side files.
  const auto row_path = ParseDiscRowPath(path);
  if (!row_path) {
    return Translate(text::kNoBackupFile);
  }
  dvd::DiscRestoreReports reports;
  reports.file = callbacks;
  const dvd::DiscRestoreResult result =
      dvd::RestoreDisc(row_path->disc_folder, row_path->title_set, reports,
                       /*keep_last_write_time=*/false);
  switch (result.status) {
    case dvd::DiscRestoreStatus::kRestored:
      return Translate(text::kRestored);
    case dvd::DiscRestoreStatus::kNoSideFiles:
      return Translate(text::kNoBackupFile);
    case dvd::DiscRestoreStatus::kFailed:
      break;
  }
  // After a failure the first step that was not restored is named: if two files came back and the
  // third did not, the text is about the third. The general text remains for a failure that no
  // step shows.
  for (const dvd::DiscRestoreStep& step : result.steps) {
    if (step.result.status != RestoreStatus::kRestored) {
      return Format(text::kDiscFileFailed, SplitPath(step.path).file_name.c_str(),
                    RestoreStatusText(step.result.status).c_str());
    }
  }
  return Translate(text::kRestoreFailed);
}

}  // namespace quadrel::app
