#include "core/container/Walker.h"

#include <array>
#include <utility>

#include "core/container/TsProbe.h"
#include "core/container/TsTables.h"

namespace quadrel {

Expected<FirstHeader, FirstHeaderError> FindFirstHeaderInFile(ByteSource& source,
                                                              const SequenceHeaderWindow& window) {
  SequenceHeaderFinder finder(window);
  for (uint64_t position = 0; position < window.limit;) {
    const auto view = source.View(position, window.limit - position);
    if (view.empty() || !finder.Feed(view)) {
      break;
    }
    position += view.size();
  }
  if (source.failed()) {
    return MakeUnexpected(FirstHeaderError::kReadFailed);
  }
  const std::optional<int64_t> start = finder.start();
  if (!start) {
    return MakeUnexpected(FirstHeaderError::kNone);
  }
  return FirstHeader{*start, finder.pattern()};
}

Expected<FirstHeader, FirstHeaderError> ContainerWalker::FindFirstHeader(
    const SequenceHeaderWindow& window) {
  return FindFirstHeaderInFile(source_, window);
}

Expected<FirstSps, FirstHeaderError> ContainerWalker::FindFirstSps(uint64_t limit) {
  bool read_failed = false;
  std::optional<FirstSps> first = FindFirstSpsInFile(source_, limit, read_failed);
  if (read_failed) {
    return MakeUnexpected(FirstHeaderError::kReadFailed);
  }
  if (!first) {
    return MakeUnexpected(FirstHeaderError::kNone);
  }
  return std::move(*first);
}

WalkEnd ContainerWalker::HandOver(PayloadSink& sink, uint64_t begin, uint64_t end,
                                  uint64_t buffer_start, std::optional<uint64_t> percent_position) {
  for (uint64_t position = begin; position < end;) {
    const auto view = source_.View(position, end - position);
    if (view.empty()) {
      return WalkEnd::kReadFailed;  // the range lies within the file: only a failed read ends it
    }
    if (!sink.OnPayload({view, position, buffer_start, percent_position})) {
      return WalkEnd::kConsumerStopped;
    }
    position += view.size();
  }
  return WalkEnd::kEnded;
}

namespace {

// BeginsAsAvcStream over the file's first bytes.
bool FileBeginsAsAvcStream(ByteSource& source) {
  std::array<uint8_t, 96> head{};
  const size_t count = source.Copy(0, head.data(), head.size());
  return BeginsAsAvcStream(std::span<const uint8_t>(head.data(), count));
}

// Completes an H.264 stream's opening with its first SPS.
Expected<OpenedContainer, FirstHeaderError> FindAvcPattern(OpenedContainer opened, uint64_t limit) {
  auto first = opened.walker->FindFirstSps(limit);
  if (!first) {
    return MakeUnexpected(first.error());
  }
  opened.codec = VideoCodec::kAvc;
  opened.first_sps = std::move(first.value());
  return opened;
}

}  // namespace

Expected<OpenedContainer, FirstHeaderError> OpenContainer(ByteSource& source,
                                                          const WalkOptions& options) {
  // Containers told by their own structure come first, each asking its walker for the first
  // header (FindFirstHeader over the walker's payload). What remains is told by where the first
  // header lies in the file's own bytes.
  if (const std::optional<TsLayout> layout = DetectTransportStreamFile(source)) {
    TsVideoStream stream;
    if (const auto error = FirstHeaderErrorOf(FindVideoStream(source, *layout, stream))) {
      return MakeUnexpected(*error);
    }
    OpenedContainer opened;
    opened.walker = MakeTransportStreamWalker(source, stream);
    if (stream.stream_type == kStreamTypeAvcVideo) {
      return FindAvcPattern(std::move(opened), source.size());
    }
    auto first = opened.walker->FindFirstHeader(ConversionHeaderWindow(source.size()));
    if (!first) {
      return MakeUnexpected(first.error());
    }
    opened.first_header = first.value();
    return opened;
  }
  if (source.failed()) {
    return MakeUnexpected(FirstHeaderError::kReadFailed);
  }
  const SequenceHeaderWindow window = ConversionHeaderWindow(source.size());
  auto first = FindFirstHeaderInFile(source, window);
  if (!first && first.error() == FirstHeaderError::kNone && FileBeginsAsAvcStream(source)) {
    // No MPEG video: an H.264 byte stream, when its first SPS lies within the same window.
    OpenedContainer opened;
    opened.walker = MakeBareStreamWalker(source);
    return FindAvcPattern(std::move(opened), window.limit);
  }
  if (!first) {
    return MakeUnexpected(first.error());
  }
  OpenedContainer opened;
  opened.first_header = first.value();
  if (ContainerKindOfFirstHeader(opened.first_header.start) == ContainerKind::kBareStream) {
    opened.walker = MakeBareStreamWalker(source);
  } else {
    opened.walker = MakeProgramStreamWalker(source, options);
  }
  return opened;
}

}  // namespace quadrel
