// What a title set is before it is converted: the aspect its stream declares (its first title
// VOB's first sequence header, analysed as a single file is) beside the aspect its information
// file declares, and the target each gets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Analysis.h"
#include "core/dvd/DiscFolder.h"

namespace quadrel::dvd {

struct TitleSetAnalysis {
  // kOk when every title VOB opened and the first one is MPEG video with a sequence header. When
  // not: `file` names the title VOB concerned, and a VOB that did not open has `opened` false
  // (its open_failures and error tell why; status is then kOk).
  AnalysisStatus status = AnalysisStatus::kOk;
  bool opened = true;
  std::string file;
  uint32_t open_failures = 0;  // of the first title VOB, or of the one that did not open
  FileError open_error;
  // The first title VOB's analysis, its file_size and playing time (probe.info.scr_duration)
  // those of all title VOBs together.
  FileAnalysis stream;
  // The title attributes of the title set's own information file.
  VideoAttributes ifo;

  bool ok() const { return opened && status == AnalysisStatus::kOk; }
};

// Opens every title VOB of `set` as hooks.access says, for reading and writing unless told
// otherwise (OpenWithRetry with `hooks`), and analyses it; stops at the first that does not open
// or, for the first title VOB, is no MPEG video with a sequence header (later ones need none
// within their head: they may begin inside a group of pictures).
TitleSetAnalysis AnalyzeTitleSet(const TitleSet& set, const OpenHooks& hooks);

// The MPEG-2 aspect codes that mean something on a DVD-Video disc, and the display aspect of the
// video attributes each stands for.
inline constexpr int32_t kAspectCode4x3 = 2;
inline constexpr int32_t kAspectCode16x9 = 3;
uint8_t DisplayAspectOf(int32_t aspect_code);

enum class TitleSetPlan {
  kConvert,    // its VOBs and attributes are set to the target
  kAtTarget,   // stream and information file declare the target already
  kMpeg1,      // MPEG-1 video, 4:3 by rule on a disc: left as it is
  kNoDvdCode,  // automatic target from a code other than 4:3 or 16:9: left as it is
};

struct TitleSetTarget {
  TitleSetPlan plan = TitleSetPlan::kConvert;
  int32_t aspect_code = kAspectCode16x9;  // the target: kAspectCode4x3 or kAspectCode16x9
};

// The target of an analysed title set: `forced` (a code given by the user, 2 or 3) or the
// automatic one of its stream (4:3 <-> 16:9, by its first title VOB's code).
TitleSetTarget PlanTitleSet(const TitleSetAnalysis& analysis, std::optional<int32_t> forced);

// True when `code` may be given for a disc: 2 (4:3) or 3 (16:9).
bool IsDvdAspectCode(int32_t code);

}  // namespace quadrel::dvd
