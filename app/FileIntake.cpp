/*
 * Turns the outcome of opening a file into a complete list row or one message saying why there is
 * none. FinishIntake leads: it reports a failed open, otherwise analyses the file, closes it and
 * hands the FileAnalysis to RowFromAnalysis or AnalysisFailureMessage. The path is split first,
 * because both the row and the messages use its file name. Splitting and the failure texts also
 * serve disc rows.
 */
#include "app/FileIntake.h"

#include <string_view>

#include "app/RowJob.h"
#include "core/base/TextFormat.h"
#include "core/media/Codec.h"

namespace quadrel::app {
namespace {

// On Windows the colon separates too, so "C:a.mpg" splits into "C:" and "a.mpg".
constexpr std::string_view kSeparators =
#ifdef _WIN32
    "\\/:";
#else
    "/";
#endif

}  // namespace

std::string AnalysisFailureMessage(AnalysisStatus status, const std::string& file_name,
                                   const FileAnalysis& analysis) {
  // May be null when the failure names no codec, so each use below checks it before it reaches a
  // %s.
  const char* codec_name = CodecName(FailureCodec(status, analysis));
  switch (status) {
    // Success has no message: the result is an empty string.
    case AnalysisStatus::kOk:
      break;
    case AnalysisStatus::kTrailingZeros:
      return Format(Translate(text::kUnreadable).c_str(), file_name.c_str());
    case AnalysisStatus::kHeadBuffer:
      return text::kHeadBuffer;
    case AnalysisStatus::kHeadEmpty:
      return text::kHeadEmpty;
    case AnalysisStatus::kTailBuffer:
      return text::kTailBuffer;
    case AnalysisStatus::kTailShort:
      return text::kTailShort;
    case AnalysisStatus::kNotMpeg:
      return Format(Translate(text::kNotMpeg).c_str(), file_name.c_str());
    case AnalysisStatus::kNoSequenceHeader:
      return Format(Translate(text::kNoSequenceHeader).c_str(), file_name.c_str());
    case AnalysisStatus::kNoMpegVideo:
      // One status, two texts: a recognised but unsupported video is named, otherwise the file is
      // said to hold no MPEG video.
      if (codec_name != nullptr) {
        return Format(Translate(text::kOtherVideo).c_str(), file_name.c_str(), codec_name);
      }
      return Format(Translate(text::kNoMpegVideo).c_str(), file_name.c_str());
    case AnalysisStatus::kNoParameterSet:
      return Format(Translate(text::kNoParameterSet).c_str(), file_name.c_str(),
                    codec_name != nullptr ? codec_name : "");
    case AnalysisStatus::kNoAspectInfo:
      return Format(Translate(text::kNoAspectInfo).c_str(), file_name.c_str(),
                    codec_name != nullptr ? codec_name : "");
    case AnalysisStatus::kScrambled:
      return Format(Translate(text::kScrambled).c_str(), file_name.c_str());
    case AnalysisStatus::kDamaged:
      return Format(Translate(text::kDamaged).c_str(), file_name.c_str(),
                    analysis.stream_kind.c_str(), analysis.damaged_unit.c_str(),
                    static_cast<unsigned long long>(analysis.damaged_position));
  }
  return {};
}

namespace {

// Expects a successful analysis. The target is the automatic one; a manual choice plays no part
// yet.
RowTexts RowFromAnalysis(const PathParts& parts, const FileAnalysis& analysis) {
  const std::string target = AspectText(analysis, analysis.automatic_target);
  RowTexts row;
  row[kColumnStatus] = Format(Translate(text::kWillConvert).c_str(), target.c_str(),
                              static_cast<int>(analysis.open_failures));
  // Only the status is replaced here; the target cell is still filled from automatic_target below.
  if (analysis.video.automatic.kind == AutomaticChoice::Kind::kNoEntry) {
    row[kColumnStatus] =
        Format(Translate(text::kNoAutomaticTarget).c_str(), analysis.video.automatic.wanted);
  }
  row[kColumnFileName] = parts.file_name;
  row[kColumnDirectory] = parts.directory;
  row[kColumnVersion] = analysis.video.version_text;
  row[kColumnSourceAspect] = AspectText(analysis, analysis.current_aspect);
  row[kColumnTargetAspect] = target;
  row[kColumnInformation] = InformationLine(analysis, /*with_version=*/false);
  // The two aspects go in front of the information line already in the cell. The new text is
  // complete before it replaces the old one it reads.
  if (const auto disagreement = ContainerDisagreement(analysis)) {
    const Message words = analysis.video.scheme == AspectScheme::kTableE1
                              ? text::kDisagreeingSps
                              : text::kDisagreeingHeader;
    row[kColumnInformation] =
        Format(Translate(words).c_str(), disagreement->stream.c_str(),
               disagreement->container.c_str(), row[kColumnInformation].c_str());
  }
  row[kColumnStream] = analysis.stream_kind;
  return row;
}

}  // namespace

// "/x/a.mpg" gives "/x/" and "a.mpg", "a.mpg" gives an empty directory, and "/x/" an empty file
// name.
PathParts SplitPath(const std::string& path) {
  const size_t last = path.find_last_of(kSeparators);
  if (last == std::string::npos) {
    return {std::string(), path};
  }
  return {path.substr(0, last + 1), path.substr(last + 1)};
}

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
  // Code 0 stands for no system error, so no text is asked for. That case, and a code the system
  // has no words for, end at the unknown reason with the number.
  std::string system_text = error.system_code != 0 ? SystemErrorText(error.system_code) : "";
  return system_text.empty() ? Format(Translate(text::kReasonUnknown).c_str(), error.system_code)
                             : system_text;
}

std::string OpenAttemptText(uint32_t failures) {
  return Format(text::kOpenAttempt, static_cast<int>(failures));
}

// Closes the file in `opened` once it is analysed, so the caller cannot read on from it.
IntakeResult FinishIntake(OpenResult& opened, const std::string& path) {
  const PathParts parts = SplitPath(path);
  IntakeResult result;
  if (!opened.opened) {
    result.message = Format(Translate(text::kOpenGivenUp).c_str(), parts.file_name.c_str(),
                            static_cast<int>(opened.open_failures)) +
                     OpenFailureReason(opened.error);
    return result;
  }
  FileAnalysis analysis;
  // Carried over because the row's status text shows this count.
  analysis.open_failures = opened.open_failures;
  const AnalysisStatus status = AnalyzeFile(opened.file, analysis);
  // Closed before the status is looked at, so that success and failure both release the file.
  opened.file.Close();
  if (status != AnalysisStatus::kOk) {
    result.message = AnalysisFailureMessage(status, parts.file_name, analysis);
    return result;
  }
  result.listed = true;
  result.row = RowFromAnalysis(parts, analysis);
  // Other schemes leave the size at 0 x 0.
  if (analysis.video.scheme == AspectScheme::kTableE1) {
    result.picture_width = analysis.video.width;  // the display aspects of its names need it
    result.picture_height = analysis.video.height;
  }
  return result;
}

std::vector<std::string> ManualTargetNames(const std::string& version, uint32_t picture_width,
                                           uint32_t picture_height) {
  return AspectNamesOfRow(version, picture_width, picture_height);
}

}  // namespace quadrel::app
