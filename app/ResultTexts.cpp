/*
 * Turns result codes and progress numbers into finished texts: the functions pick a Message, have
 * Translate put it in the user's language and fill its printf conversions through Format, except
 * EngineProgressWords, which passes its templates on unfilled. The translated text is itself the
 * format string, so a translation must keep the conversions in number, type and order.
 * ConvertStatusText first settles stops and the outcomes that never reached the engine, and leaves
 * the rest to EngineResultText.
 */
#include "app/ResultTexts.h"

#include "app/RowJob.h"
#include "core/Engine.h"
#include "core/ProgressText.h"
#include "core/base/TextFormat.h"

namespace quadrel::app {
std::string EngineResultText(int32_t rc, uint64_t fail_position, CodecId codec,
                             const std::string& backup_path) {
  // The %#llx conversions expect unsigned long long, which uint64_t need not be on every platform.
  const auto position = static_cast<unsigned long long>(fail_position);
  // For the refusals that concern a backup file, whose texts hold a single %s for its path.
  const auto naming = [&](Message message) {
    return Format(Translate(message).c_str(), backup_path.c_str());
  };
  switch (rc) {
    case RC_BACKUP_CREATED:
      return Translate(text::kConvertedBackupCreated);
    case RC_DONE:
      return Translate(text::kConverted);
    case RC_BACKUP_APPENDED:
      return Translate(text::kConvertedBackupAppended);
    case RC_OPEN_FAILED:
      return Translate(text::kOpenError);
    case RC_READ_BUFFER:
      return Translate(text::kReadBuffer);
    case RC_NO_START_CODE:
      return Format(Translate(text::kNoStartCode).c_str(), position);
    case RC_SIDE_NAME:
      return Translate(text::kSideName);
    case RC_SIDE_CREATE:
      return Translate(text::kSideCreate);
    case RC_WRITE_FAILED:
      return Translate(text::kWriteFailed);
    case RC_SEARCH_LIMIT:
      return Format(Translate(text::kSearchLimit).c_str(), position);
    case RC_NO_SEQUENCE_HEADER:
      return Translate(text::kSequenceHeaderMissing);
    case RC_NO_ASPECT_INFO: {
      const char* name = CodecName(codec);
      // A null pointer for %s is undefined, so a codec without a name leaves the spot empty.
      return Format(Translate(text::kSpsNoAspectInfo).c_str(), name != nullptr ? name : "");
    }
    case RC_EXTENDED_SAR:
      return Translate(text::kSpsExtendedSar);
    case RC_EMULATION_PREVENTION:
      return Translate(text::kSpsEmulationPrevention);
    case RC_TARGET_RANGE:
      return Translate(text::kInvalidTarget);
    case RC_BACKUP_UNREADABLE:
      return naming(text::kBackupUnreadable);
    case RC_NOT_A_BACKUP_FILE:
      return naming(text::kNotABackupFile);
    case RC_BACKUP_OTHER_VIDEO:
      return naming(text::kBackupOtherVideo);
    case RC_DAMAGED_STRUCTURE:
      return Translate(text::kDamagedStructure);
    case RC_NO_CONTAINER_ROOM:
      return Translate(text::kNoContainerRoom);
    default:
      return Format(Translate(text::kErrorEnd).c_str(), static_cast<int>(rc));
  }
}

std::string ConvertStatusText(const RowOutcome& outcome) {
  switch (outcome.kind) {
    case RowOutcome::Kind::kCannotOpen:
      return Translate(text::kCannotOpenForReading);
    case RowOutcome::Kind::kInvalidTarget:
      return Translate(text::kInvalidTarget);
    case RowOutcome::Kind::kAborted:
      return Translate(text::kAborted);
    case RowOutcome::Kind::kEngineResult:
      break;
  }
  // A stop shows as such whatever the engine answered: it ends a stopped walk like a finished one.
  if (outcome.aborted) {
    return Translate(text::kAborted);
  }
  std::string status =
      EngineResultText(outcome.rc, outcome.fail_position, outcome.codec, outcome.backup_path);
  // Failures are negative, so their texts never get this suffix. With rc 1 and headers_left 2, the
  // converted text is followed by the note that 2 parameter sets stayed as they were.
  if (outcome.rc >= 0 && outcome.headers_left > 0) {
    status += Format(Translate(text::kSpsLeft).c_str(),
                     static_cast<unsigned long long>(outcome.headers_left));
  }
  return status;
}

ProgressWords EngineProgressWords() {
  // The initializer is positional, so the order here must follow the fields of ProgressWords.
  return {Translate(text::kProgressStatus), Translate(text::kProgressTimeMinutes),
          Translate(text::kProgressTimeSeconds)};
}

std::string ManualTargetText(const std::string& name) {
  return Format(Translate(text::kWillConvertTo).c_str(), name.c_str());
}

std::string StreamIdErrorText(uint64_t position, const uint8_t bytes[3]) {
  // In the Japanese text, position 4096 with bytes 0, 0, 1 reads "pos:0x1000 0 0 0x1", as %#x puts
  // no prefix before a zero.
  return Format(Translate(text::kStreamIdError).c_str(), static_cast<unsigned long long>(position),
                static_cast<unsigned>(bytes[0]), static_cast<unsigned>(bytes[1]),
                static_cast<unsigned>(bytes[2]));
}

std::string RestoreStatusText(RestoreStatus status) {
  switch (status) {
    case RestoreStatus::kRestored:
      return Translate(text::kRestored);
    case RestoreStatus::kOpenFailed:
      return Translate(text::kCannotOpenForWriting);
    case RestoreStatus::kNoBackupFile:
      return Translate(text::kNoBackupFile);
    case RestoreStatus::kInvalidBackup:
      return Translate(text::kInvalidBackupFile);
    case RestoreStatus::kWriteFailed:
      return Translate(text::kRestoreFailed);
  }
  // Reached only by a value outside the cases above, which then reads as a failed restore.
  return Translate(text::kRestoreFailed);
}

RestoreProgress MakeRestoreProgress(uint64_t line, uint64_t line_count, uint32_t elapsed_seconds) {
  RestoreProgress progress;
  progress.percent = line_count == 0 ? 0u : static_cast<uint32_t>(line * 100 / line_count);
  progress.status_text = Format(Translate(text::kRestoringPercent).c_str(), progress.percent);
  // Also keeps a percent of 0 out of the estimate, which divides by it.
  if (progress.percent <= 1) {
    return progress;
  }
  // At 40 percent after 90 seconds, 60 / 40 * 90 = 135 seconds remain: the text shows 1:30 elapsed
  // and, with two whole minutes left, 3 minutes remaining.
  const RemainingTime remaining =
      EstimateRemainingTime(static_cast<double>(progress.percent), elapsed_seconds);
  progress.time_text =
      Format(Translate(remaining.in_minutes ? text::kRestoreTimeMinutes : text::kRestoreTimeSeconds)
                 .c_str(),
             elapsed_seconds / 60, elapsed_seconds % 60, remaining.count);
  return progress;
}

}  // namespace quadrel::app
