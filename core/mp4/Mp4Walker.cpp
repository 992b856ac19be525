/*
 * Walks a movie's video track once and hands its bytes to a sink: first what the sample entry
 * keeps, so that it comes before the samples that rely on it, then the samples one by one. The
 * movie and the video are only borrowed. The sink can end the walk by refusing a piece, or by a
 * stop request that is looked at between samples.
 */
#include "core/mp4/Mp4Walker.h"

#include <vector>

#include "core/container/FrameCutter.h"
#include "core/mp4/Samples.h"

namespace quadrel::mp4 {
namespace {

class Mp4Walker final : public ContainerWalker {
public:
  Mp4Walker(ByteSource& source, ContainerKind kind, const Movie& movie, const VideoStream& video)
      : ContainerWalker(source), kind_(kind), movie_(movie), video_(video) {}

  ContainerKind kind() const override { return kind_; }

  WalkResult Walk(PayloadSink& sink) override {
    const VideoTrackBoxes& track = *movie_.video;
    const bool units = CarriesUnits(track.entry.codec);
    std::vector<uint8_t> buffer;
    const auto kept = EntryPiece(source_, track.entry, buffer);
    if (kept && !HandTrackPiece(*kept, sink)) {
      return {WalkEnd::kConsumerStopped};
    }
    // EntryPiece also returns nothing when its read failed, so the source has to be asked before
    // the samples are begun.
    if (source_.failed()) {
      return {WalkEnd::kReadFailed};
    }
    FrameCutter cutter(source_, video_, units);
    const FrameCutter::Deliver deliver = [&sink](const PayloadPiece& piece) {
      return sink.OnPayload(piece);
    };
    TrackSamples samples(source_, movie_, track);
    Sample sample;
    for (;;) {
      const SampleRead read = samples.Next(sample);
      if (read == SampleRead::kEnd) {
        break;
      }
      if (read != SampleRead::kSample) {
        return {WalkEnd::kReadFailed};  // the file changed since its structure was checked
      }
      // A requested stop gives the same default result as a walk that reached its end.
      if (sink.StopRequested()) {
        return {};
      }
      sink.StepReached(sample.position);
      if (!cutter.Cut({sample.position, sample.size}, deliver)) {
        return {WalkEnd::kConsumerStopped};
      }
      if (source_.failed()) {
        return {WalkEnd::kReadFailed};
      }
    }
    return {};
  }

private:
  const ContainerKind kind_;
  const Movie& movie_;
  const VideoStream& video_;
};

}  // namespace

std::unique_ptr<ContainerWalker> MakeMp4Walker(ByteSource& source, ContainerKind kind,
                                               const Movie& movie, const VideoStream& video) {
  return std::make_unique<Mp4Walker>(source, kind, movie, video);
}

}  // namespace quadrel::mp4
