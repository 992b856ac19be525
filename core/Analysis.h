// The per-file analysis both front ends run before converting: open with retries, measure,
// read head and tail, probe, and choose the automatic target.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Probe.h"
#include "core/avc/SarTable.h"
#include "core/io/File.h"
#include "core/io/FileError.h"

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
  kNoMpegVideo,       // a transport stream without MPEG-1, MPEG-2 or H.264 video (HEVC, ...);
                      // other_video_type names what its maps list
  kScrambled,         // a transport stream whose video packets in its head are all scrambled
  kNoParameterSet,    // H.264 video without a whole SPS that reads, in its first MiB (TS: 4 MiB)
  kNoAspectInfo,      // H.264 video whose first SPS declares no aspect: it cannot be changed
};

// What the analysis learns of H.264 video, from its first SPS.
struct AvcStreamInfo {
  avc::PictureSize coded_size;    // the conversion's pattern
  avc::PictureSize cropped_size;  // the picture shown
  uint8_t aspect_ratio_idc = 0;
  avc::SampleAspect extended;                // sar_width and sar_height, with Extended_SAR
  std::optional<avc::FrameRate> frame_rate;  // from the VUI's timing info
  std::optional<uint64_t> bit_rate;          // bits per second, from the VUI's HRD parameters
  avc::AvcTarget automatic;                  // the automatic rule's answer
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
  int32_t mpeg_version = 0;  // 1 or 2; 0 for H.264
  uint8_t current_aspect = 0;  // the aspect code, or H.264's aspect_ratio_idc
  int32_t automatic_target = 0;
  bool is_avc = false;  // H.264 video, described by `avc`
  AvcStreamInfo avc;
  // kNoMpegVideo: the stream type of the first video of another kind the maps list (0x24 HEVC,
  // 0x10 MPEG-4, 0xEA VC-1, ...), or 0.
  uint8_t other_video_type = 0;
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
// H.264 video, as the conversion finds it: in a transport stream whose chosen program lists it
// (stream type 0x1B), its first SPS in the head's video payload; in a file with no sequence
// header that begins as an H.264 byte stream, its first whole SPS within the first MiB. The SPS
// gives `avc`, current_aspect (aspect_ratio_idc) and the automatic target (AvcAutomaticTarget).
AnalysisStatus AnalyzeFile(File& file, FileAnalysis& analysis);

// MPEG-1: always 12. MPEG-2: 2 <-> 3, any other code unchanged.
int32_t AutomaticTarget(int32_t mpeg_version, uint8_t current_aspect);

// The highest code the file's aspect field takes: 15 (MPEG), 16 (H.264, table E-1).
int32_t LastAspectCode(const FileAnalysis& analysis);

// The name of aspect code `code` (0 to LastAspectCode) for the file: the MPEG version's aspect
// name table, or for H.264 the display aspect it gives the picture with the sample aspect's name
// ("16:9 SAR 4:3(14)"; the current Extended_SAR with its own ratio).
std::string AspectText(const FileAnalysis& analysis, int32_t code);

// The name of video of another kind (FileAnalysis::other_video_type): "HEVC", "MPEG-4",
// "VC-1", ...; nullptr for 0 or a type without a name here.
const char* OtherVideoName(uint8_t stream_type);

// "MPEG-%d %dx%d %sfps %.2fkbps %s %s" (console) or without the version (window). H.264:
// "H.264 %ux%u %sfps %skbps %s %s" with the cropped size, and "?" for a frame rate or bit rate
// the SPS does not give.
std::string InformationLine(const FileAnalysis& analysis, bool with_version);

}  // namespace quadrel
