/*
 * Gathers what a title set's VOBs and information file declare, then decides from that whether it
 * needs converting. The analysis walks the VOBs in order, takes the stream's properties from the
 * first and adds up size and playing time over all of them. Planning reads only this result and
 * opens no file, so it needs an analysis that ended ok.
 */
#include "core/dvd/TitleSetAnalysis.h"

namespace quadrel::dvd {

TitleSetAnalysis AnalyzeTitleSet(const TitleSet& set, const OpenHooks& hooks) {
  TitleSetAnalysis analysis;
  analysis.ifo = set.ifo_attributes();
  uint64_t size = 0;
  double seconds = 0.0;
  for (size_t k = 0; k < set.title_vobs.size(); ++k) {
    const std::string& vob = set.title_vobs[k];
    OpenResult opened = OpenWithRetry(vob.c_str(), hooks);
    // The first VOB's count stays unless a later one fails to open, whose count then replaces it.
    if (k == 0 || !opened.opened) {
      analysis.open_failures = opened.open_failures;
    }
    if (!opened.opened) {
      analysis.opened = false;
      analysis.file = vob;
      analysis.open_error = opened.error;
      return analysis;
    }
    FileAnalysis file;
    file.open_failures = opened.open_failures;
    const AnalysisStatus status = AnalyzeFile(opened.file, file);
    // A later part of the title may begin inside a group of pictures: only its size and playing
    // time count.
    const bool usable =
        status == AnalysisStatus::kOk || (k > 0 && status == AnalysisStatus::kNoSequenceHeader);
    if (!usable) {
      analysis.status = status;
      analysis.file = vob;
      return analysis;
    }
    if (k == 0) {
      analysis.stream = file;
      analysis.file = vob;
    }
    size += file.file_size;
    seconds += file.probe.info.scr_duration;
  }
  // The totals replace the first VOB's own figures only once the loop has ended; after an early
  // return `stream` still holds that VOB's figures alone, or its defaults.
  analysis.stream.file_size = size;
  analysis.stream.probe.info.scr_duration = seconds;
  return analysis;
}

// Codes other than 16:9 all give 4:3, so a code must pass IsDvdAspectCode before the answer means
// anything.
uint8_t DisplayAspectOf(int32_t aspect_code) {
  return aspect_code == kAspectCode16x9 ? kDisplayAspect16x9 : kDisplayAspect4x3;
}

bool IsDvdAspectCode(int32_t code) {
  return code == kAspectCode4x3 || code == kAspectCode16x9;
}

TitleSetTarget PlanTitleSet(const TitleSetAnalysis& analysis, std::optional<int32_t> forced) {
  TitleSetTarget target;
  // This return leaves aspect_code at its default, which is no target for this title set.
  if (analysis.stream.mpeg_version == 1) {
    target.plan = TitleSetPlan::kMpeg1;
    return target;
  }
  target.aspect_code = forced.value_or(AutomaticTarget(2, analysis.stream.current_aspect));
  if (!IsDvdAspectCode(target.aspect_code)) {
    target.plan = TitleSetPlan::kNoDvdCode;
    return target;
  }
  // Both places must agree with the target: a 16:9 stream whose information file still says 4:3 is
  // converted when the target is 16:9.
  const bool stream_there = analysis.stream.current_aspect == target.aspect_code;
  const bool ifo_there = analysis.ifo.display_aspect_ratio == DisplayAspectOf(target.aspect_code);
  target.plan = stream_there && ifo_there ? TitleSetPlan::kAtTarget : TitleSetPlan::kConvert;
  return target;
}

}  // namespace quadrel::dvd
