// The per-file analysis both front ends run before converting: open with retries, measure,
// read head and tail, probe, and choose the automatic target.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Probe.h"
#include "core/io/File.h"
#include "core/io/FileError.h"
#include "core/media/Codec.h"
#include "core/media/Ratio.h"
#include "core/media/VideoCodec.h"
#include "core/mpeg/CodeTables.h"

namespace quadrel {

inline constexpr uint32_t kHeadBufferBytes = 2097152;  // 2 MiB
inline constexpr uint32_t kTailBufferBytes = 1048576;  // 1 MiB
inline constexpr uint32_t kOpenAttempts = 1001;

struct OpenHooks {
  std::function<void()> before_wait;                         // e.g. let the window repaint
  std::function<void(uint32_t failures)> on_failed_attempt;  // count of earlier failures
  std::function<void(uint32_t ms)> wait;  // unset: SleepMilliseconds (tests pass a quick one)
  uint32_t wait_ms = 50;
  // Reading and writing for a conversion; reading only for a look that changes nothing.
  AccessMode access = AccessMode::kReadWrite;
};

struct OpenResult {
  bool opened = false;
  uint32_t open_failures = 0;  // the attempts that failed: all of them when not opened
  FileError error;             // when not opened: why the last attempt failed
  File file;                   // open as hooks.access asked when `opened`
};

// Opens `path` for reading and writing (hooks.access), trying up to 1001 times with a wait before
// every attempt and one after the success or the last failure (so 2 waits at best, 1002 when given
// up); `before_wait` runs before every wait. Only a failure that may clear (see CanClear) is
// tried again: any other ends the attempts at once, after the wait that follows it. The file
// belongs to the result. Unset hooks are skipped.
OpenResult OpenWithRetry(const char* path, const OpenHooks& hooks);

enum class AnalysisStatus {
  kOk,
  kTrailingZeros,     // the file is empty or could not be read to its end
  kHeadBuffer,        // "headbuf error"
  kHeadEmpty,         // "begin readsize=0"
  kTailBuffer,        // "tailbuf NULL"
  kTailShort,         // "tail read<"
  kNotMpeg,           // the head does not begin 00 00 01 and is no transport stream
  kNoSequenceHeader,  // no complete sequence header in the head buffer (or a transport stream's)
  kNoMpegVideo,       // a transport stream without video of a codec Quadrel converts (VVC, ...);
                      // other_codec names what its maps list
  kScrambled,         // a transport stream whose video packets in its head are all scrambled
  kNoParameterSet,    // video of parameter sets without a whole one that reads, in its first MiB
                      // (TS: 4 MiB); video.codec names its codec
  kNoAspectInfo,      // video whose first parameter set declares no aspect: it cannot be changed
  kDamaged,           // a container whose structure is damaged (damaged_unit, damaged_position):
                      // a box that runs past its parent or the file; nothing may change
};

struct FileAnalysis {
  uint32_t open_failures = 0;
  uint64_t file_size = 0;
  uint64_t trailing_zeros = 0;
  uint32_t head_length = 0;
  uint32_t tail_length = 0;
  int64_t tail_offset = 0;
  ProbeRecord probe;         // probe.result.head_length: the head bytes that arrived (a short read)
  std::string stream_kind;   // "ES", "PS", "TS" or "M2TS"
  int32_t mpeg_version = 0;  // 1 or 2; 0 for video of another codec
  uint8_t current_aspect = 0;  // the aspect code, or table E-1's aspect_ratio_idc
  int32_t automatic_target = 0;
  // What the front ends show of the video, whatever its codec: its codec and version, picture,
  // rate, aspect codes and their scheme, the automatic rule's answer.
  VideoDescription video;
  // kNoMpegVideo: the codec of the first video of another kind the maps list (MPEG-4, VC-1, VVC,
  // ...; CodecName names it), or kNone.
  CodecId other_codec = CodecId::kNone;
  // A container that declares the video's aspect itself, which players show before the stream's
  // (an MP4 pixel-aspect box or track display width): the sample aspect it declares (0:0: none),
  // and the sample aspect each aspect code gives the stream's picture (by code, 0 to
  // LastAspectCode; filled only where the container declares one).
  Ratio container_aspect;
  std::vector<Ratio> code_aspects;
  // kDamaged: the unit of the container's structure that is damaged ("trak") and its position.
  std::string damaged_unit;
  uint64_t damaged_position = 0;
};

// Analyses the open file, which stays open on every path. Clears `analysis` but keeps
// `open_failures` (the caller's to set), then fills it as far as it gets; stream_kind,
// mpeg_version, current_aspect and automatic_target only on kOk. The trailing zeros are counted
// through the same handle, on the file as it is now. The head is the first 2 MiB (zeros
// included), or the data before the trailing zeros in a smaller file. The tail is up to 1 MiB
// ending where the data ends; with less data than that, the tail is all the data (tail_offset 0,
// tail_length file_size - trailing_zeros). Only the probe's buffers are allocated here, and
// released on every path.
//
// A head that does not begin 00 00 01 may be a transport stream (DetectTransportStreamFile): its
// video stream, first sequence header and version (2 when a sequence extension follows that
// header) come from its first 4 MiB as the conversion finds them, and its playing time from the
// first clock reference there and the last one in the tail (the program's PCR PID). A read buffer
// of a MiB is allocated for that, and released.
//
// Video of parameter sets (H.264, HEVC), as the conversion finds it: in a transport stream whose
// chosen program lists it, its first SPS in the head's video payload; in a file with no sequence
// header that begins as such a byte stream, its first whole SPS within the first MiB. The first
// declaration of the aspect gives `video`, current_aspect and the automatic target.
AnalysisStatus AnalyzeFile(File& file, FileAnalysis& analysis);

// The codec a failed analysis names: the other video a transport stream lists (kNoMpegVideo:
// other_codec, or kNone), or the stream's own, whose parameter sets fail (kNoParameterSet,
// kNoAspectInfo: video.codec); kNone for the other statuses.
CodecId FailureCodec(AnalysisStatus status, const FileAnalysis& analysis);

// The highest code the file's aspect field takes: 15 (MPEG), 16 (table E-1).
int32_t LastAspectCode(const FileAnalysis& analysis);

// The display aspect a container shows its video at where it declares one (the sample aspect it
// declares on the stream's picture), named "4:3", "16:9" or as a ratio to 1 ("1.85:1").
std::optional<std::string> ContainerAspectName(const FileAnalysis& analysis);

// Where the container declares another aspect than the stream's first declaration (players show
// the container's): the display aspects of the two, named "4:3", "16:9" or as a ratio to 1
// ("1.85:1"); the stream's "?" where it declares none.
struct AspectDisagreement {
  std::string stream;
  std::string container;
};
std::optional<AspectDisagreement> ContainerDisagreement(const FileAnalysis& analysis);

// Whether a conversion to `target` would change nothing: the stream declares it already, and a
// container that declares the aspect itself shows the target's already (or the target names no
// sample aspect, which leaves the container's as it is).
bool TargetChangesNothing(const FileAnalysis& analysis, int32_t target);

// The name of aspect code `code` (0 to LastAspectCode) for the file: the MPEG version's aspect
// name table, or for table E-1 the display aspect it gives the picture with the sample aspect's
// name ("16:9 SAR 4:3(14)"; the current Extended_SAR with its own ratio).
std::string AspectText(const FileAnalysis& analysis, int32_t code);

// "%s %ux%u %sfps %skbps %s %s" (console) or without the codec's name (window): "MPEG-2",
// "H.264" or "HEVC", the picture shown, the frame rate ("?" where the stream does not give it),
// the bit rate in kbit/s with two decimals ("?" likewise), the playing time and the file size.
std::string InformationLine(const FileAnalysis& analysis, bool with_version);

// The window program's rows keep their stream's version cell (VideoDescription::version_text:
// the MPEG version, or the codec's name) and picture size; these name and number their aspect
// codes as AspectText does. The highest code of the row's scheme:
int32_t LastAspectCodeOfRow(const std::string& version_text);
// The names of codes 0 to LastAspectCodeOfRow.
std::vector<std::string> AspectNamesOfRow(const std::string& version_text, uint32_t width,
                                          uint32_t height);
// The code whose name is `name`; above LastAspectCodeOfRow when no code's is.
int32_t AspectCodeOfRow(const std::string& version_text, const std::string& name);
// The MPEG version of a version cell: the cell as a decimal number; 0 (which selects the MPEG-2
// table) when it is not one.
int32_t MpegVersionOfRow(const std::string& version_text);

}  // namespace quadrel
