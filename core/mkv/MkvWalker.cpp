/*
 * Hands a Matroska track's stream to a sink: first the piece kept in CodecPrivate, then the frames
 * as BlockWalk finds them, cut into pieces by FrameCutter. Control runs through callbacks, where a
 * false answer from the sink or a failed read ends the walk. Because several causes end it in the
 * same way, Walk sorts them out afterwards, and the order of those checks matters.
 */
#include "core/mkv/MkvWalker.h"

#include <vector>

#include "core/container/FrameCutter.h"
#include "core/mkv/Blocks.h"

namespace quadrel::mkv {
namespace {

class MkvWalker final : public ContainerWalker {
public:
  MkvWalker(ByteSource& source, const SegmentHead& head, const VideoStream& video)
      : ContainerWalker(source), head_(head), video_(video) {}

  ContainerKind kind() const override { return ContainerKind::kMatroska; }

  WalkResult Walk(PayloadSink& sink) override {
    const TrackEntry& track = *head_.video;
    const bool units = CarriesUnits(track.codec);
    std::vector<uint8_t> buffer;
    const auto kept = TrackPiece(source_, track.codec, track.codec_private, buffer);
    if (kept && !HandTrackPiece(*kept, sink)) {
      return {WalkEnd::kConsumerStopped};
    }
    // TrackPiece may have come back empty because a read failed, which must not pass for a track
    // that keeps nothing.
    if (source_.failed()) {
      return {WalkEnd::kReadFailed};
    }
    FrameCutter cutter(source_, video_, units);
    const FrameCutter::Deliver deliver = [&sink](const PayloadPiece& piece) {
      return sink.OnPayload(piece);
    };
    bool stopped = false;
    // No block begins at this position, so the first frame always counts as a new block.
    uint64_t last_block = UINT64_MAX;
    BlockWalk blocks(source_, head_.bounds, track.number);
    const FrameWalk walked = blocks.Walk([&](const Span& frame, const Element& block) {
      // Laced frames share one block, so a stop is looked for and a step reported once per block,
      // before its first frame.
      if (block.position != last_block) {
        last_block = block.position;
        if (sink.StopRequested()) {
          stopped = true;
          return false;
        }
        sink.StepReached(block.position);
      }
      return cutter.Cut(frame, deliver) && !source_.failed();
    });
    // A requested stop returns the default result, as a finished walk does, unlike a sink that
    // refuses a piece.
    if (stopped) {
      return {};
    }
    // A failed read also makes the visitor answer false, so it has to be ruled out before kStopped
    // is taken as the sink's doing.
    if (source_.failed()) {
      return {WalkEnd::kReadFailed};
    }
    switch (walked) {
      case FrameWalk::kEnd:
        return {};
      case FrameWalk::kStopped:
        return {WalkEnd::kConsumerStopped};
      case FrameWalk::kDamaged:
      case FrameWalk::kReadFailed:
        break;
    }
    return {WalkEnd::kReadFailed};  // the file changed since its structure was checked
  }

private:
  // Both are borrowed from the caller.
  const SegmentHead& head_;
  const VideoStream& video_;
};

}  // namespace

std::unique_ptr<ContainerWalker> MakeMkvWalker(ByteSource& source, const SegmentHead& head,
                                               const VideoStream& video) {
  return std::make_unique<MkvWalker>(source, head, video);
}

}  // namespace quadrel::mkv
