#include "core/Analysis.h"

#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "core/AvcAnalysis.h"
#include "core/container/Container.h"
#include "core/container/TsProbe.h"
#include "core/container/TsTables.h"
#include "core/io/ByteSource.h"
#include "core/io/Clock.h"
#include "core/mpeg/CodeTables.h"

namespace quadrel {
namespace {

// A transport stream is read through a buffer of this size.
constexpr size_t kTsReadBlockBytes = 1048576;

// A buffer the analysis owns for one file; released on every way out.
using Buffer = std::unique_ptr<uint8_t[]>;

Buffer AllocateBuffer(uint32_t bytes) {
  return Buffer(new (std::nothrow) uint8_t[bytes]);
}

// Where the two windows of the file lie. The tail ends where the data ends (before the trailing
// zeros); when there is less data than a tail's worth, the tail is the data from position 0.
void PlaceBuffers(FileAnalysis& analysis) {
  const uint64_t size = analysis.file_size;
  const uint64_t data_end =
      analysis.trailing_zeros < size ? size - analysis.trailing_zeros : 0;  // 0: all zeros

  // A file of 2 MiB or more reads its first 2 MiB, trailing zeros included.
  analysis.head_length =
      size >= kHeadBufferBytes ? kHeadBufferBytes : static_cast<uint32_t>(data_end);

  uint64_t tail_length = size >= kTailBufferBytes ? kTailBufferBytes : size;
  if (data_end >= tail_length) {
    analysis.tail_offset = static_cast<int64_t>(data_end - tail_length);
  } else {
    analysis.tail_offset = 0;
    tail_length = data_end;
  }
  analysis.tail_length = static_cast<uint32_t>(tail_length);
}

// The analysis of a file that does not begin 00 00 01: a transport stream, or not MPEG.
AnalysisStatus AnalyzeTransportStream(File& file, FileAnalysis& analysis) {
  ByteSource source(file, analysis.file_size, kTsReadBlockBytes);
  if (!source.Allocate()) {
    return AnalysisStatus::kHeadBuffer;
  }
  const std::optional<TsLayout> layout = DetectTransportStreamFile(source);
  if (!layout) {
    if (source.failed()) {
      return AnalysisStatus::kHeadEmpty;
    }
    return AnalyzeAvcFile(source, analysis);  // an H.264 byte stream (00 00 00 01), or not MPEG
  }
  TsVideoStream stream;
  switch (FindVideoStream(source, *layout, stream)) {
    case TsSearch::kFound:
      break;
    case TsSearch::kNotFound:
      analysis.other_video_type = stream.other_video_type;
      return AnalysisStatus::kNoMpegVideo;
    case TsSearch::kReadFailed:
      return AnalysisStatus::kHeadEmpty;
  }
  if (stream.stream_type == kStreamTypeAvcVideo) {
    const AnalysisStatus status = AnalyzeAvcTransportStream(source, stream, analysis);
    analysis.stream_kind = ContainerKindName(ContainerKindOfPackets(layout->packet_size));
    return status;
  }
  TsVideoStart start;
  switch (FindVideoStart(source, stream, start)) {
    case TsSearch::kFound:
      break;
    case TsSearch::kNotFound:
      return start.counts.AllVideoScrambled() ? AnalysisStatus::kScrambled
                                              : AnalysisStatus::kNoSequenceHeader;
    case TsSearch::kReadFailed:
      return AnalysisStatus::kHeadEmpty;
  }
  StreamInfo& info = analysis.probe.info;
  DecodeSequenceHeader(start.sequence_header.data() + 4, info.sequence_header);
  info.mpeg_version = start.sequence_extension ? 2 : 1;
  const uint64_t data_end = analysis.file_size - analysis.trailing_zeros;
  const std::optional<uint64_t> last_pcr =
      FindLastPcr(source, stream, static_cast<uint64_t>(analysis.tail_offset), data_end);
  if (source.failed()) {
    return AnalysisStatus::kTailShort;
  }
  info.scr_duration = start.first_pcr && last_pcr ? PcrSeconds(*start.first_pcr, *last_pcr) : 0.0;

  analysis.stream_kind = ContainerKindName(ContainerKindOfPackets(layout->packet_size));
  analysis.mpeg_version = info.mpeg_version;
  analysis.current_aspect = info.sequence_header.aspect_ratio_information;
  analysis.automatic_target = AutomaticTarget(analysis.mpeg_version, analysis.current_aspect);
  return AnalysisStatus::kOk;
}

void CallIfSet(const std::function<void()>& hook) {
  if (hook) {
    hook();
  }
}

}  // namespace

OpenResult OpenWithRetry(const char* path, const OpenHooks& hooks) {
  OpenResult result;
  bool given_up = false;
  for (;;) {
    CallIfSet(hooks.before_wait);
    if (hooks.wait) {
      hooks.wait(hooks.wait_ms);
    } else {
      SleepMilliseconds(hooks.wait_ms);
    }
    if (result.opened || given_up || result.open_failures >= kOpenAttempts) {
      break;
    }
    auto file = File::Open(path, hooks.access);
    if (file) {
      result.file = std::move(*file);
      result.opened = true;
      result.error = FileError{};
    } else {
      result.error = file.error();
      if (hooks.on_failed_attempt) {
        hooks.on_failed_attempt(result.open_failures);
      }
      ++result.open_failures;
      given_up = !CanClear(result.error.kind);
    }
  }
  return result;
}

AnalysisStatus AnalyzeFile(File& file, FileAnalysis& analysis) {
  const uint32_t open_failures = analysis.open_failures;
  analysis = FileAnalysis{};
  analysis.open_failures = open_failures;

  analysis.file_size = file.size();
  const std::optional<int64_t> trailing_zeros = CountTrailingZeros(file);
  if (!trailing_zeros) {
    return AnalysisStatus::kTrailingZeros;
  }
  analysis.trailing_zeros = static_cast<uint64_t>(*trailing_zeros);
  PlaceBuffers(analysis);

  // Both buffers are asked for before either answer is looked at.
  Buffer head = AllocateBuffer(analysis.head_length);
  Buffer tail = AllocateBuffer(analysis.tail_length);
  if (!head) {
    return AnalysisStatus::kHeadBuffer;
  }
  if (analysis.head_length == 0) {
    return AnalysisStatus::kHeadEmpty;
  }
  const uint32_t head_read = file.ReadAt(0, head.get(), analysis.head_length);
  if (head_read == 0) {
    return AnalysisStatus::kHeadEmpty;
  }
  if (!tail) {
    return AnalysisStatus::kTailBuffer;
  }
  if (analysis.tail_length > 0) {
    if (file.ReadAt(static_cast<uint64_t>(analysis.tail_offset), tail.get(),
                    analysis.tail_length) != analysis.tail_length) {
      return AnalysisStatus::kTailShort;
    }
  }

  // A short head read is accepted; only the bytes that arrived are scanned.
  ProbeResult& probe = analysis.probe.result;
  probe.head_length = head_read;
  probe.tail_length = analysis.tail_length;
  probe.tail_offset = analysis.tail_offset;
  ScanStartCodes(head.get(), tail.get(), analysis.probe);
  DeriveStreamInfo(head.get(), tail.get(), analysis.probe);

  if (probe.prefix_missing != 0) {
    // The probe's buffers go first: the transport stream's read buffer takes their place.
    head.reset();
    tail.reset();
    return AnalyzeTransportStream(file, analysis);
  }
  if (probe.first_sequence_header == -1) {
    // No MPEG video: an H.264 byte stream that begins with a three-byte start code, or none.
    return AnalyzeAvcHead({head.get(), head_read}, analysis);
  }
  analysis.stream_kind = ContainerKindName(ContainerKindOfHead(probe.first_pack));
  analysis.mpeg_version = analysis.probe.info.mpeg_version;
  analysis.current_aspect = analysis.probe.info.sequence_header.aspect_ratio_information;
  analysis.automatic_target = AutomaticTarget(analysis.mpeg_version, analysis.current_aspect);
  return AnalysisStatus::kOk;
}

int32_t AutomaticTarget(int32_t mpeg_version, uint8_t current_aspect) {
  if (mpeg_version == 1) {
    return 12;  // the VideoCD 4:3 code
  }
  switch (current_aspect) {
    case 2:
      return 3;
    case 3:
      return 2;
    default:
      return current_aspect;
  }
}

int32_t LastAspectCode(const FileAnalysis& analysis) {
  return analysis.is_avc ? avc::kLastTableAspect : 15;
}

std::string AspectText(const FileAnalysis& analysis, int32_t code) {
  if (!analysis.is_avc) {
    return AspectNameTable(analysis.mpeg_version)[static_cast<size_t>(code) & 15u];
  }
  const auto idc = static_cast<uint8_t>(code);
  // Only the current value can be Extended_SAR; its ratio is the SPS's own.
  const avc::SampleAspect extended =
      idc == analysis.avc.aspect_ratio_idc ? analysis.avc.extended : avc::SampleAspect{};
  return avc::AvcAspectText(idc, analysis.avc.cropped_size, extended);
}

const char* OtherVideoName(uint8_t stream_type) {
  switch (stream_type) {
    case kStreamTypeMpeg4Video:
      return "MPEG-4";
    case kStreamTypeMvcVideo:
      return "H.264 MVC";
    case kStreamTypeHevcVideo:
      return "HEVC";
    case kStreamTypeVvcVideo:
      return "VVC";
    case kStreamTypeAvsVideo:
      return "AVS";
    case kStreamTypeVc1Video:
      return "VC-1";
    default:
      return nullptr;
  }
}

std::string InformationLine(const FileAnalysis& analysis, bool with_version) {
  if (analysis.is_avc) {
    return AvcInformationLine(analysis, with_version);
  }
  const SequenceHeaderFields& header = analysis.probe.info.sequence_header;
  const char* frame_rate = kFrameRateNames[header.frame_rate_code & 0x0Fu];
  const double kilobits = static_cast<double>(header.bit_rate_value * 400) * 0.001;
  const std::string playing_time =
      FormatPlayingTime(analysis.probe.info.scr_duration).value_or(std::string());
  const std::string size = FormatWithThousands(static_cast<int64_t>(analysis.file_size));

  char text[512];
  if (with_version) {
    std::snprintf(text, sizeof text, "MPEG-%d %dx%d %sfps %.2fkbps %s %s", analysis.mpeg_version,
                  header.horizontal_size, header.vertical_size, frame_rate, kilobits,
                  playing_time.c_str(), size.c_str());
  } else {
    std::snprintf(text, sizeof text, "%dx%d %sfps %.2fkbps %s %s", header.horizontal_size,
                  header.vertical_size, frame_rate, kilobits, playing_time.c_str(), size.c_str());
  }
  return std::string(text);
}

}  // namespace quadrel
