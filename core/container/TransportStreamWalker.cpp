// The walker of a transport stream: TsWalker's video payload handed to the sink packet by packet,
// or a run of packets at a time, each piece with its packet's payload as the header list's buffer.
#include "core/container/TsProbe.h"
#include "core/container/Walker.h"

namespace quadrel {
namespace {

class TransportStreamWalker final : public ContainerWalker, private TsPayloadSink {
public:
  TransportStreamWalker(ByteSource& source, const TsVideoStream& stream)
      : ContainerWalker(source), stream_(stream) {}

  ContainerKind kind() const override { return ContainerKindOfPackets(stream_.layout.packet_size); }

  WalkResult Walk(PayloadSink& sink) override {
    sink_ = &sink;
    consumer_stopped_ = false;
    if (sink.StopRequested()) {
      return {};
    }
    sink.StepReached(stream_.layout.first_sync);
    TsWalker walker(source_, stream_);
    switch (walker.Walk(stream_.layout.first_sync, source_.size(), true, *this)) {
      case TsWalker::End::kEndOfFile:
        return {};
      case TsWalker::End::kStopped:
        return {consumer_stopped_ ? WalkEnd::kConsumerStopped : WalkEnd::kEnded};
      case TsWalker::End::kReadFailed:
        return {WalkEnd::kReadFailed};
    }
    return {WalkEnd::kReadFailed};
  }

private:
  // A match counts its percent from its own position; the packet's payload is the list's buffer.
  bool OnVideoBytes(const uint8_t* data, size_t count, uint64_t position,
                    uint64_t payload_start) override {
    if (!sink_->OnPayload({{data, count}, position, payload_start, std::nullopt})) {
      consumer_stopped_ = true;
      return false;
    }
    return true;
  }
  bool OnVideoRun(std::span<const PayloadPiece> run) override {
    if (!sink_->OnPayloadRun(run)) {
      consumer_stopped_ = true;
      return false;
    }
    return true;
  }
  void OnDiscontinuity() override { sink_->OnDiscontinuity(); }
  bool Poll(uint64_t position) override {
    if (sink_->StopRequested()) {
      return false;
    }
    sink_->StepReached(position);
    return true;
  }

  const TsVideoStream stream_;
  PayloadSink* sink_ = nullptr;
  bool consumer_stopped_ = false;
};

}  // namespace

std::unique_ptr<ContainerWalker> MakeTransportStreamWalker(ByteSource& source,
                                                           const TsVideoStream& stream) {
  return std::make_unique<TransportStreamWalker>(source, stream);
}

}  // namespace quadrel
