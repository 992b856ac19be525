// The walker of a bare video stream: every byte of the file is video.
#include <algorithm>

#include "core/container/Walker.h"

namespace quadrel {
namespace {

// A bare stream is walked in blocks of a MiB: one stop test and one progress report each.
constexpr uint64_t kBareBlockBytes = 1048576;

class BareStreamWalker final : public ContainerWalker {
public:
  using ContainerWalker::ContainerWalker;

  ContainerKind kind() const override { return ContainerKind::kBareStream; }

  WalkResult Walk(PayloadSink& sink) override {
    const uint64_t size = source_.size();
    for (uint64_t block = 0; block < size; block += kBareBlockBytes) {
      if (sink.StopRequested()) {
        return {};
      }
      sink.StepReached(block);
      // A match counts its percent from its own position; the block is the list's buffer.
      const WalkEnd end =
          HandOver(sink, block, std::min(block + kBareBlockBytes, size), block, std::nullopt);
      if (end != WalkEnd::kEnded) {
        return {end};
      }
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<ContainerWalker> MakeBareStreamWalker(ByteSource& source) {
  return std::make_unique<BareStreamWalker>(source);
}

}  // namespace quadrel
