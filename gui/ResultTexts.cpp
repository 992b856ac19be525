/*
 * Turns result codes, row outcomes and restore progress into the text shown to the user. For a
 * conversion, outcomes settled without an engine result are answered first, then a stop, and only
 * what remains is looked up by engine code. The functions share no state, so they can be called in
 * any order.
 */
#include "gui/ResultTexts.h"

#include "core/Engine.h"
#include "core/ProgressText.h"
#include "core/base/TextFormat.h"
#include "gui/RowJob.h"

namespace quadrel::gui {
std::string EngineResultText(int32_t rc, uint64_t fail_position) {
  // The %#llx placeholders need exactly this type; uint64_t is unsigned long on some platforms.
  const auto position = static_cast<unsigned long long>(fail_position);
  switch (rc) {
    case RC_BACKUP_CREATED:
      return text::kConvertedBackupCreated;
    case RC_DONE:
      return text::kConverted;
    case RC_OPEN_FAILED:
      return text::kOpenError;
    case RC_READ_BUFFER:
      return text::kReadBuffer;
    case RC_NO_START_CODE:
      return Format(text::kNoStartCode, position);
    case RC_SIDE_NAME:
      return text::kSideName;
    case RC_SIDE_CREATE:
      return text::kSideCreate;
    case RC_WRITE_FAILED:
      return text::kWriteFailed;
    case RC_SEARCH_LIMIT:
      return Format(text::kSearchLimit, position);
    case RC_NO_SEQUENCE_HEADER:
      return text::kSequenceHeaderMissing;
    // The number itself is shown, so a code added to the engine without a text here can still be
    // told apart.
    default:
      return Format(text::kErrorEnd, static_cast<int>(rc));
  }
}

std::string ConvertStatusText(const RowOutcome& outcome) {
  switch (outcome.kind) {
    case RowOutcome::Kind::kCannotOpen:
      return text::kCannotOpenForReading;
    case RowOutcome::Kind::kInvalidTarget:
      return text::kInvalidTarget;
    case RowOutcome::Kind::kAborted:
      return text::kAborted;
    // Leaves the switch instead of returning, because the stop flag below has to be looked at
    // before the engine's code.
    case RowOutcome::Kind::kEngineResult:
      break;
  }
  // A stop shows as such whatever the engine answered: it ends a stopped walk like a finished one.
  if (outcome.aborted) {
    return text::kAborted;
  }
  return EngineResultText(outcome.rc, outcome.fail_position);
}

// The parameter is really a pointer, so the caller must supply at least three readable bytes.
// Position 0x1a4 with bytes 00 00 47 reads "pos:0x1a4 0 0 0x47", since %#x puts no prefix on zero.
std::string StreamIdErrorText(uint64_t position, const uint8_t bytes[3]) {
  return Format(text::kStreamIdError, static_cast<unsigned long long>(position),
                static_cast<unsigned>(bytes[0]), static_cast<unsigned>(bytes[1]),
                static_cast<unsigned>(bytes[2]));
}

std::string RestoreStatusText(RestoreStatus status) {
  switch (status) {
    case RestoreStatus::kRestored:
      return text::kRestored;
    case RestoreStatus::kOpenFailed:
      return text::kCannotOpenForWriting;
    case RestoreStatus::kNoBackupFile:
      return text::kNoBackupFile;
    case RestoreStatus::kInvalidBackup:
      return text::kInvalidBackupFile;
    case RestoreStatus::kWriteFailed:
      return text::kRestoreFailed;
  }
  // Catches a status value that matches no case, so the row still reports a failure.
  return text::kRestoreFailed;
}

RestoreProgress MakeRestoreProgress(uint64_t line, uint64_t line_count, uint32_t elapsed_seconds) {
  RestoreProgress progress;
  progress.percent = line_count == 0 ? 0u : static_cast<uint32_t>(line * 100 / line_count);
  progress.status_text = Format(text::kRestoringPercent, progress.percent);
  // Returning here also keeps 0 percent away from the estimate, which divides by the percentage.
  if (progress.percent <= 1) {
    return progress;
  }
  const RemainingTime remaining =
      EstimateRemainingTime(static_cast<double>(progress.percent), elapsed_seconds);
  // The last argument counts minutes or seconds, so the format must follow in_minutes. At 25
  // percent after 90 seconds, 270 seconds remain: the text shows 1:30 elapsed and about 5 minutes
  // left. At 50 percent after 30 seconds it shows 30 seconds left.
  progress.time_text =
      Format(remaining.in_minutes ? text::kRestoreTimeMinutes : text::kRestoreTimeSeconds,
             elapsed_seconds / 60, elapsed_seconds % 60, remaining.count);
  return progress;
}

}  // namespace quadrel::gui
