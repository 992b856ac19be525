#include "core/Analysis.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <new>
#include <utility>

#include "core/Pairing.h"
#include "core/base/TextFormat.h"
#include "core/container/Container.h"
#include "core/io/ByteSource.h"
#include "core/io/Clock.h"
#include "core/mpeg/CodeTables.h"
#include "core/mpeg/MpegVideoStream.h"
#include "core/nal/SarTable.h"

namespace quadrel {
namespace {

// A file that does not begin 00 00 01 is read through a buffer of this size.
constexpr size_t kReadBlockBytes = 1048576;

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

// The highest aspect code of a scheme.
int32_t LastCodeOf(AspectScheme scheme) {
  return scheme == AspectScheme::kTableE1 ? nal::kLastTableAspect : 15;
}

// The name of aspect code `code` of a stream.
std::string AspectNameOf(const VideoDescription& video, int32_t code) {
  if (video.scheme == AspectScheme::kMpegCode) {
    return MpegAspectName(video.mpeg_version, code);
  }
  const auto idc = static_cast<uint8_t>(code);
  // Only the current value can be Extended_SAR; its ratio is the stream's own.
  const nal::SampleAspect extended =
      code == video.current_aspect ? nal::SampleAspect{video.extended_width, video.extended_height}
                                   : nal::SampleAspect{};
  return nal::AspectIdcText(idc, {video.width, video.height}, extended);
}

// The stream a row stands for, as far as its cells tell: its scheme, MPEG version and picture.
VideoDescription RowVideo(const std::string& version_text, uint32_t width, uint32_t height) {
  VideoDescription video;
  video.scheme = SchemeOfVersionText(version_text);
  video.mpeg_version = MpegVersionOfRow(version_text);
  video.width = width;
  video.height = height;
  video.current_aspect = -1;  // none: no current Extended_SAR to name
  return video;
}

// What the video's start says, into the analysis. kNoAspectInfo when it declares no aspect.
AnalysisStatus TakeVideo(const VideoDescription& video, FileAnalysis& analysis) {
  analysis.video = video;
  analysis.mpeg_version = video.mpeg_version;
  analysis.current_aspect = static_cast<uint8_t>(video.current_aspect);
  analysis.automatic_target = video.automatic.code;
  return video.no_aspect_info ? AnalysisStatus::kNoAspectInfo : AnalysisStatus::kOk;
}

// The status of a stream of `codec` whose head held no start; the codec is kept for the message.
AnalysisStatus NoStart(const VideoStream& video, CodecId codec, FileAnalysis& analysis) {
  analysis.video.codec = codec;
  return video.declaration_kind() == DeclarationKind::kParameterSet
             ? AnalysisStatus::kNoParameterSet
             : AnalysisStatus::kNoSequenceHeader;
}

// A NAL unit stream of `codec` whose first `head_bytes` the caller fed `video` (up to the
// conversion's window): its start, or why there is none. No clock in a bare stream.
AnalysisStatus TakeByteStream(const VideoStream& video, CodecId codec, FileAnalysis& analysis) {
  if (!video.has_start()) {
    return NoStart(video, codec, analysis);
  }
  analysis.stream_kind = ContainerKindName(ContainerKind::kBareStream);
  analysis.probe.info.scr_duration = 0.0;
  return TakeVideo(video.Describe(), analysis);
}

// A file with no sequence header whose first bytes are `head` (its data up to the trailing zeros,
// or its first 2 MiB): a NAL unit stream of a converted codec, else kNoSequenceHeader.
AnalysisStatus AnalyzeByteStreamHead(std::span<const uint8_t> head, FileAnalysis& analysis) {
  const CodecId codec = ByteStreamCodec(head);
  if (codec == CodecId::kNone) {
    return AnalysisStatus::kNoSequenceHeader;
  }
  // The conversion reads the trailing zeros too: zero bytes after a unit end it as the stream's
  // end does.
  const bool stream_ends = head.size() + analysis.trailing_zeros >= analysis.file_size;
  const uint64_t limit = std::min<uint64_t>(analysis.file_size, kFileHeadBytes);
  const auto count = static_cast<size_t>(std::min<uint64_t>(head.size(), limit));
  const auto video = MakeVideoStream(codec, HeadReading::kFileBytes, limit);
  if (video->FeedHead({head.first(count), 0, 0, std::nullopt})) {
    video->EndHead(stream_ends && count == head.size());
  }
  return TakeByteStream(*video, codec, analysis);
}

// The same for a file the analysis reads through `source` (its own first MiB); kNotMpeg when it
// does not begin as such a stream.
AnalysisStatus AnalyzeByteStreamFile(ByteSource& source, FileAnalysis& analysis) {
  std::array<uint8_t, 96> head{};
  const size_t count = source.Copy(0, head.data(), head.size());
  const CodecId codec = ByteStreamCodec(std::span<const uint8_t>(head.data(), count));
  if (codec == CodecId::kNone) {
    return source.failed() ? AnalysisStatus::kHeadEmpty : AnalysisStatus::kNotMpeg;
  }
  const uint64_t limit = std::min(source.size(), kFileHeadBytes);
  const auto video = MakeVideoStream(codec, HeadReading::kFileBytes, limit);
  if (!ReadFileHead(source, limit, *video)) {
    return AnalysisStatus::kHeadEmpty;
  }
  return TakeByteStream(*video, codec, analysis);
}

// What a container says of its video besides the stream: its timing, and the aspect it declares
// (which players show before the stream's, so the automatic target follows it).
void TakeContainerFacts(const ContainerFile& file, const VideoStream& stream,
                        VideoDescription& video, FileAnalysis& analysis) {
  const ContainerTiming timing = file.timing();
  if (timing.frames_per_second) {
    video.frame_rate = FormatRate(*timing.frames_per_second);
    video.frames_per_second = timing.frames_per_second;
  }
  if (timing.bit_rate) {
    video.bit_rate = timing.bit_rate;
  }
  analysis.container_aspect = file.DeclaredSampleAspect(video.width, video.height);
  if (analysis.container_aspect.known()) {
    video.automatic = stream.AutomaticFor(analysis.container_aspect);
    for (int32_t code = 0; code <= LastCodeOf(video.scheme); ++code) {
      analysis.code_aspects.push_back(stream.SampleAspectOf(code));
    }
  }
}

// A file of a container told by its own structure.
AnalysisStatus AnalyzeContainerFile(ContainerFile& file, ByteSource& source,
                                    FileAnalysis& analysis) {
  const ContainerVideo read = ReadContainerVideo(file);
  switch (read.found) {
    case Found::kYes:
      break;
    case Found::kNo:
      if (read.no_start) {
        return read.scrambled ? AnalysisStatus::kScrambled
                              : NoStart(*read.video, read.track.codec, analysis);
      }
      if (read.track.encrypted) {
        return AnalysisStatus::kScrambled;  // encrypted video, and no other to convert
      }
      analysis.other_codec = read.track.other_codec;
      return AnalysisStatus::kNoMpegVideo;
    case Found::kDamaged: {
      const StructureDamage damage = file.damage();
      analysis.stream_kind = file.kind_name();
      analysis.damaged_unit = damage.unit;
      analysis.damaged_position = damage.position;
      return AnalysisStatus::kDamaged;
    }
    case Found::kReadFailed:
      return AnalysisStatus::kHeadEmpty;
  }
  const uint64_t data_end = analysis.file_size - analysis.trailing_zeros;
  const double seconds = file.PlayingTime(static_cast<uint64_t>(analysis.tail_offset), data_end);
  if (source.failed()) {
    return AnalysisStatus::kTailShort;
  }
  analysis.probe.info.scr_duration = seconds;
  analysis.stream_kind = file.kind_name();
  VideoDescription video = read.video->Describe();
  TakeContainerFacts(file, *read.video, video, analysis);
  return TakeVideo(video, analysis);
}

// The analysis of a file that does not begin 00 00 01: a file of a container told by its own
// structure (a transport stream), a NAL unit stream that begins with a four-byte start code, or
// not MPEG.
AnalysisStatus AnalyzeOtherFile(File& file, FileAnalysis& analysis) {
  ByteSource source(file, analysis.file_size, kReadBlockBytes);
  if (!source.Allocate()) {
    return AnalysisStatus::kHeadBuffer;
  }
  if (const auto container = OpenContainerFile(source)) {
    return AnalyzeContainerFile(*container, source, analysis);
  }
  if (source.failed()) {
    return AnalysisStatus::kHeadEmpty;
  }
  return AnalyzeByteStreamFile(source, analysis);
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

  if (probe.prefix_missing != 0 || BeginsAsContainerFile({head.get(), head_read})) {
    // The probe's buffers go first: the transport stream's read buffer takes their place.
    head.reset();
    tail.reset();
    return AnalyzeOtherFile(file, analysis);
  }
  if (probe.first_sequence_header == -1) {
    // No MPEG video: a NAL unit stream that begins with a three-byte start code, or none.
    return AnalyzeByteStreamHead({head.get(), head_read}, analysis);
  }
  analysis.stream_kind = ContainerKindName(ContainerKindOfHead(probe.first_pack));
  return TakeVideo(
      DescribeMpegVideo(analysis.probe.info.sequence_header, analysis.probe.info.mpeg_version),
      analysis);
}

CodecId FailureCodec(AnalysisStatus status, const FileAnalysis& analysis) {
  switch (status) {
    case AnalysisStatus::kNoMpegVideo:
      return analysis.other_codec;
    case AnalysisStatus::kNoParameterSet:
    case AnalysisStatus::kNoAspectInfo:
      return analysis.video.codec;
    default:
      return CodecId::kNone;
  }
}

int32_t LastAspectCode(const FileAnalysis& analysis) {
  return LastCodeOf(analysis.video.scheme);
}

namespace {

// The display aspect a sample aspect gives the analysed picture, named.
std::string ShownAspectName(const VideoDescription& video, Ratio sample) {
  return nal::DisplayAspectName(video.width * sample.value() / video.height);
}

}  // namespace

std::optional<std::string> ContainerAspectName(const FileAnalysis& analysis) {
  if (!analysis.container_aspect.known() || analysis.video.height == 0) {
    return std::nullopt;
  }
  return ShownAspectName(analysis.video, analysis.container_aspect);
}

std::optional<AspectDisagreement> ContainerDisagreement(const FileAnalysis& analysis) {
  const std::optional<std::string> container = ContainerAspectName(analysis);
  if (!container) {
    return std::nullopt;
  }
  const VideoDescription& video = analysis.video;
  const auto code = static_cast<size_t>(video.current_aspect);
  const Ratio stream = code < analysis.code_aspects.size() ? analysis.code_aspects[code] : Ratio{};
  // Shapes of one name (16:9 by MPEG-2's code, 16:11 samples of 720 x 576) do not disagree.
  AspectDisagreement names{stream.known() ? ShownAspectName(video, stream) : "?", *container};
  if (names.stream == names.container) {
    return std::nullopt;
  }
  return names;
}

bool TargetChangesNothing(const FileAnalysis& analysis, int32_t target) {
  if (target != analysis.current_aspect || !analysis.container_aspect.known()) {
    return target == analysis.current_aspect;
  }
  const auto code = static_cast<size_t>(target);
  const Ratio wanted = code < analysis.code_aspects.size() ? analysis.code_aspects[code] : Ratio{};
  return !wanted.known() || NearlyEqual(wanted, analysis.container_aspect);
}

std::string AspectText(const FileAnalysis& analysis, int32_t code) {
  return AspectNameOf(analysis.video, code);
}

std::string InformationLine(const FileAnalysis& analysis, bool with_version) {
  const VideoDescription& video = analysis.video;
  std::string kilobits = "?";
  if (video.bit_rate) {
    kilobits = Format("%.2f", static_cast<double>(*video.bit_rate) * 0.001);
  }
  const std::string playing_time =
      FormatPlayingTime(analysis.probe.info.scr_duration).value_or(std::string());
  const std::string size = FormatWithThousands(static_cast<int64_t>(analysis.file_size));
  const std::string codec = with_version ? video.codec_text + " " : std::string();
  return Format("%s%ux%u %sfps %skbps %s %s", codec.c_str(), video.width, video.height,
                video.frame_rate.c_str(), kilobits.c_str(), playing_time.c_str(), size.c_str());
}

int32_t LastAspectCodeOfRow(const std::string& version_text) {
  return LastCodeOf(SchemeOfVersionText(version_text));
}

std::vector<std::string> AspectNamesOfRow(const std::string& version_text, uint32_t width,
                                          uint32_t height) {
  const VideoDescription row = RowVideo(version_text, width, height);
  std::vector<std::string> names;
  for (int32_t code = 0; code <= LastCodeOf(row.scheme); ++code) {
    names.push_back(AspectNameOf(row, code));
  }
  return names;
}

int32_t AspectCodeOfRow(const std::string& version_text, const std::string& name) {
  if (SchemeOfVersionText(version_text) == AspectScheme::kTableE1) {
    return nal::AspectIdcFromName(name);
  }
  return AspectCodeFromName(MpegVersionOfRow(version_text), name.c_str());
}

int32_t MpegVersionOfRow(const std::string& version_text) {
  int32_t version = 0;
  const char* end = version_text.data() + version_text.size();
  const auto [stop, error] = std::from_chars(version_text.data(), end, version);
  if (error != std::errc() || stop != end) {
    return 0;
  }
  return version;
}

}  // namespace quadrel
