#include "core/Pairing.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/avc/AvcVideoStream.h"
#include "core/container/Container.h"
#include "core/hevc/HevcVideoStream.h"
#include "core/mkv/MkvFile.h"
#include "core/mp4/Mp4File.h"
#include "core/mpeg/MpegVideoStream.h"

namespace quadrel {
namespace {

// A file's first bytes that tell a NAL unit stream from others.
constexpr size_t kByteStreamHeadBytes = 96;

// The codecs Quadrel converts: how each one's stream is made, how a bare byte stream of it is
// told (nullptr: never by its bytes alone: MPEG video is told by its sequence header; the others
// are tried in this order, HEVC's two-byte header before H.264's one byte, which the first byte of
// an HEVC unit can also read as), and the version cell its rows keep.
struct CodecEntry {
  CodecId codec;
  std::unique_ptr<VideoStream> (*make)(HeadReading reading, uint64_t head_limit);
  bool (*begins_byte_stream)(std::span<const uint8_t> head);
  const char* version_text;  // nullptr: the MPEG version
  AspectScheme scheme;
};

std::unique_ptr<VideoStream> MakeAvc(HeadReading /*reading*/, uint64_t /*head_limit*/) {
  return avc::MakeAvcVideoStream();
}

std::unique_ptr<VideoStream> MakeHevc(HeadReading /*reading*/, uint64_t /*head_limit*/) {
  return hevc::MakeHevcVideoStream();
}

constexpr std::array kCodecs = {
    CodecEntry{CodecId::kMpegVideo, &MakeMpegVideoStream, nullptr, nullptr,
               AspectScheme::kMpegCode},
    CodecEntry{CodecId::kHevc, &MakeHevc, &hevc::BeginsAsHevcStream, "HEVC",
               AspectScheme::kTableE1},
    CodecEntry{CodecId::kAvc, &MakeAvc, &avc::BeginsAsAvcStream, "H.264", AspectScheme::kTableE1},
};

const CodecEntry* EntryOf(CodecId codec) {
  const auto it = std::find_if(kCodecs.begin(), kCodecs.end(),
                               [codec](const CodecEntry& entry) { return entry.codec == codec; });
  return it == kCodecs.end() ? nullptr : &*it;
}

// The file's first bytes, as far as they go.
std::vector<uint8_t> FirstBytes(ByteSource& source, size_t count) {
  std::vector<uint8_t> head(count);
  head.resize(source.Copy(0, head.data(), head.size()));
  return head;
}

// The containers told by their own structure, in the order they are tried: how a file of each is
// opened, and (nullptr: never) how one is told whose first bytes may pass for an MPEG start code.
struct ContainerEntry {
  std::unique_ptr<ContainerFile> (*open)(ByteSource& source);
  bool (*begins_with_start_code)(std::span<const uint8_t> head);
};
constexpr std::array kContainers = {
    ContainerEntry{&OpenTransportStreamFile, nullptr},
    ContainerEntry{&mp4::OpenMp4File, &mp4::BeginsAsMp4File},
    ContainerEntry{&mkv::OpenMkvFile, nullptr},
};

}  // namespace

CodecSet ConvertedCodecs() {
  CodecSet set;
  for (const CodecEntry& entry : kCodecs) {
    set = set.With(entry.codec);
  }
  return set;
}

std::unique_ptr<VideoStream> MakeVideoStream(CodecId codec, HeadReading reading,
                                             uint64_t head_limit) {
  const CodecEntry* entry = EntryOf(codec);
  return entry != nullptr ? entry->make(reading, head_limit) : nullptr;
}

std::unique_ptr<CodecRecogniser> MakeCodecRecogniser() {
  // Only MPEG video is found this way: the NAL unit streams never show its sequence header code.
  return MakeMpegRecogniser();
}

TsSearch FindConvertedVideoStream(ByteSource& source, const TsLayout& layout,
                                  TsVideoStream& stream) {
  const auto recogniser = MakeCodecRecogniser();
  return FindVideoStream(source, layout, ConvertedCodecs(), *recogniser, stream);
}

CodecId ByteStreamCodec(std::span<const uint8_t> head) {
  for (const CodecEntry& entry : kCodecs) {
    if (entry.begins_byte_stream != nullptr && entry.begins_byte_stream(head)) {
      return entry.codec;
    }
  }
  return CodecId::kNone;
}

bool ReadFileHead(ByteSource& source, uint64_t limit, VideoStream& video) {
  bool go_on = true;
  for (uint64_t position = 0; position < limit && go_on;) {
    const auto view = source.View(position, limit - position);
    if (view.empty()) {
      break;
    }
    go_on = video.FeedHead({view, position, position, std::nullopt});
    position += view.size();
  }
  if (source.failed()) {
    return false;
  }
  if (go_on) {
    video.EndHead(/*end_of_stream=*/limit == source.size());
  }
  return true;
}

std::unique_ptr<ContainerFile> OpenContainerFile(ByteSource& source) {
  for (const ContainerEntry& entry : kContainers) {
    if (auto file = entry.open(source)) {
      return file;
    }
    if (source.failed()) {
      break;
    }
  }
  return nullptr;
}

bool BeginsAsContainerFile(std::span<const uint8_t> head) {
  return std::any_of(kContainers.begin(), kContainers.end(), [head](const ContainerEntry& entry) {
    return entry.begins_with_start_code != nullptr && entry.begins_with_start_code(head);
  });
}

AspectPlan PlanAspectFields(const ContainerFile& file, const VideoStream& video, int32_t target) {
  const VideoDescription description = video.Describe();
  AspectPlan plan;
  plan.width = description.width;
  plan.height = description.height;
  plan.shown = file.DeclaredSampleAspect(plan.width, plan.height);
  if (!plan.shown.known()) {
    plan.shown = video.SampleAspectOf(description.current_aspect);
  }
  plan.target = video.SampleAspectOf(target);
  return plan;
}

ContainerVideo ReadContainerVideo(ContainerFile& file) {
  ContainerVideo result;
  const auto recogniser = MakeCodecRecogniser();
  result.found = file.FindVideo(ConvertedCodecs(), *recogniser, result.track);
  if (result.found != Found::kYes) {
    return result;
  }
  result.video = MakeVideoStream(result.track.codec, HeadReading::kPayload, 0);
  result.found = file.ReadHead(*result.video, result.scrambled);
  result.no_start = result.found == Found::kNo;
  return result;
}

Expected<OpenedVideo, OpenError> OpenVideo(ByteSource& source, const WalkOptions& options) {
  // Containers told by their own structure come first; what remains is the file's own bytes.
  if (auto file = OpenContainerFile(source)) {
    ContainerVideo read = ReadContainerVideo(*file);
    switch (read.found) {
      case Found::kYes:
        break;
      case Found::kNo:
        return MakeUnexpected(OpenError::kNone);
      case Found::kDamaged:
        return MakeUnexpected(OpenError::kDamaged);
      case Found::kReadFailed:
        return MakeUnexpected(OpenError::kReadFailed);
    }
    auto walker = file->MakeWalker(options, *read.video);
    return OpenedVideo{std::move(read.video), std::move(file), std::move(walker)};
  }
  if (source.failed()) {
    return MakeUnexpected(OpenError::kReadFailed);
  }
  const uint64_t limit = std::min(source.size(), kFileHeadBytes);
  OpenedVideo opened;
  opened.video = MakeVideoStream(CodecId::kMpegVideo, HeadReading::kFileBytes, limit);
  if (!ReadFileHead(source, limit, *opened.video)) {
    return MakeUnexpected(OpenError::kReadFailed);
  }
  if (opened.video->has_start()) {
    const auto first = static_cast<int64_t>(opened.video->start_index());
    opened.walker = ContainerKindOfFirstHeader(first) == ContainerKind::kBareStream
                        ? MakeBareStreamWalker(source)
                        : MakeProgramStreamWalker(source, options);
    return opened;
  }
  // No MPEG video: a NAL unit stream, when its start lies within the same bytes.
  const CodecId codec = ByteStreamCodec(FirstBytes(source, kByteStreamHeadBytes));
  if (codec == CodecId::kNone) {
    return MakeUnexpected(OpenError::kNone);
  }
  opened.video = MakeVideoStream(codec, HeadReading::kFileBytes, limit);
  if (!ReadFileHead(source, limit, *opened.video)) {
    return MakeUnexpected(OpenError::kReadFailed);
  }
  if (!opened.video->has_start()) {
    return MakeUnexpected(OpenError::kNone);
  }
  opened.walker = MakeBareStreamWalker(source);
  return opened;
}

AspectScheme SchemeOfVersionText(const std::string& version_text) {
  for (const CodecEntry& entry : kCodecs) {
    if (entry.version_text != nullptr && version_text == entry.version_text) {
      return entry.scheme;
    }
  }
  return AspectScheme::kMpegCode;
}

}  // namespace quadrel
