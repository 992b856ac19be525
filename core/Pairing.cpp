#include "core/Pairing.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/avc/AvcVideoStream.h"
#include "core/container/Container.h"
#include "core/mpeg/MpegVideoStream.h"

namespace quadrel {
namespace {

// A file's first bytes that tell a NAL unit stream from others.
constexpr size_t kByteStreamHeadBytes = 96;

// The codecs Quadrel converts: how each one's stream is made, how a bare byte stream of it is
// told (nullptr: never by its bytes alone: MPEG video is told by its sequence header), and the
// version cell its rows keep.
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

constexpr std::array kCodecs = {
    CodecEntry{CodecId::kMpegVideo, &MakeMpegVideoStream, nullptr, nullptr,
               AspectScheme::kMpegCode},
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

// The containers told by their own structure, in the order they are tried.
using ContainerOpener = std::unique_ptr<ContainerFile> (*)(ByteSource& source);
constexpr std::array<ContainerOpener, 1> kContainers = {
    &OpenTransportStreamFile,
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
  for (const ContainerOpener open : kContainers) {
    if (auto file = open(source)) {
      return file;
    }
    if (source.failed()) {
      break;
    }
  }
  return nullptr;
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
    if (read.found != Found::kYes) {
      return MakeUnexpected(read.found == Found::kNo ? OpenError::kNone : OpenError::kReadFailed);
    }
    return OpenedVideo{file->MakeWalker(options), std::move(read.video)};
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
