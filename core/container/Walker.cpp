#include "core/container/Walker.h"

namespace quadrel {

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

}  // namespace quadrel
