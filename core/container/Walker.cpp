#include "core/container/Walker.h"

#include "core/container/TsProbe.h"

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
  auto first = FindFirstHeaderInFile(source, ConversionHeaderWindow(source.size()));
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
