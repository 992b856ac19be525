// A transport stream as a ContainerFile: TsProbe's findings before the walk, TransportStreamWalker
// for the walk.
#include "core/container/ContainerFile.h"
#include "core/container/TsProbe.h"

namespace quadrel {
namespace {

Found FoundOf(TsSearch search) {
  switch (search) {
    case TsSearch::kFound:
      return Found::kYes;
    case TsSearch::kNotFound:
      return Found::kNo;
    case TsSearch::kReadFailed:
      return Found::kReadFailed;
  }
  return Found::kReadFailed;
}

class TransportStreamFile final : public ContainerFile {
public:
  TransportStreamFile(ByteSource& source, const TsLayout& layout)
      : source_(source), layout_(layout) {}

  const char* kind_name() const override {
    return ContainerKindName(ContainerKindOfPackets(layout_.packet_size));
  }

  Found FindVideo(CodecSet converted, CodecRecogniser& recogniser, VideoTrack& track) override {
    const Found found = FoundOf(FindVideoStream(source_, layout_, converted, recogniser, stream_));
    track = {stream_.codec, stream_.other_codec};
    return found;
  }

  Found ReadHead(VideoStream& video, bool& scrambled) override {
    const Found found = FoundOf(WalkTsHead(source_, stream_, video, head_));
    scrambled = head_.counts.AllVideoScrambled();
    return found;
  }

  double PlayingTime(uint64_t tail_offset, uint64_t data_end) override {
    const std::optional<uint64_t> last_pcr = FindLastPcr(source_, stream_, tail_offset, data_end);
    return head_.first_pcr && last_pcr ? PcrSeconds(*head_.first_pcr, *last_pcr) : 0.0;
  }

  std::unique_ptr<ContainerWalker> MakeWalker(const WalkOptions& /*options*/,
                                              const VideoStream& /*video*/) override {
    return MakeTransportStreamWalker(source_, stream_);
  }

private:
  ByteSource& source_;
  const TsLayout layout_;
  TsVideoStream stream_;
  TsHead head_;
};

}  // namespace

std::unique_ptr<ContainerFile> OpenTransportStreamFile(ByteSource& source) {
  const std::optional<TsLayout> layout = DetectTransportStreamFile(source);
  if (!layout) {
    return nullptr;
  }
  return std::make_unique<TransportStreamFile>(source, *layout);
}

}  // namespace quadrel
