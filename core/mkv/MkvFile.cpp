/*
 * Presents a Matroska file as a ContainerFile. FindVideo has to succeed first: it reads the
 * segment's head into `head_` and then counts the track's frames and bytes, and the other methods
 * that use the video track rely on that without checking. ReadHead feeds the start of the stream
 * to the video reader, MakeWalker starts the full pass, and the timing comes from the declared
 * durations, with the counts filling in. The aspect and checksum methods hand the same `head_` to
 * the functions of their own files.
 */
#include "core/mkv/MkvFile.h"

#include <array>
#include <cmath>
#include <vector>

#include "core/container/FrameCutter.h"
#include "core/mkv/Blocks.h"
#include "core/mkv/Checksums.h"
#include "core/mkv/DisplaySize.h"
#include "core/mkv/MkvWalker.h"
#include "core/mkv/Segment.h"

namespace quadrel::mkv {
namespace {

// The video's start is looked for in the first 4 MiB of its frames.
constexpr uint64_t kHeadFrameBytes = 4194304;
constexpr std::array<uint8_t, 4> kEbmlMagic = {0x1A, 0x45, 0xDF, 0xA3};
constexpr double kNanoseconds = 1e9;

// kElement is the segment readers' word for success. kEnd means that no Matroska segment was
// found, which is a plain no and not damage.
Found FoundOf(ElementRead read) {
  switch (read) {
    case ElementRead::kElement:
      return Found::kYes;
    case ElementRead::kEnd:
      return Found::kNo;
    case ElementRead::kDamaged:
      return Found::kDamaged;
    case ElementRead::kReadFailed:
      return Found::kReadFailed;
  }
  // Reached only by a value outside the enumeration.
  return Found::kReadFailed;
}

class MkvFile final : public ContainerFile {
public:
  explicit MkvFile(ByteSource& source) : source_(source) {}

  const char* kind_name() const override { return ContainerKindName(ContainerKind::kMatroska); }

  // A kNo with `track` filled in means a Matroska file whose video cannot be taken; it names the
  // codec found instead and whether its encoding stood in the way.
  Found FindVideo(CodecSet converted, CodecRecogniser& /*recogniser*/, VideoTrack& track) override {
    const Found found = FoundOf(ReadSegmentHead(source_, converted, head_, damage_));
    if (found != Found::kYes) {
      return found;
    }
    if (!head_.video) {
      track = {CodecId::kNone, head_.other_codec, head_.other_encoded};
      return Found::kNo;
    }
    track.codec = head_.video->codec;
    // The structure is checked to the end before the video is accepted, so damage in a late
    // cluster is reported here.
    return Survey();
  }

  Found ReadHead(VideoStream& video, bool& scrambled) override {
    scrambled = false;
    const TrackEntry& track = *head_.video;
    const bool units = CarriesUnits(track.codec);
    bool go_on = true;
    std::vector<uint8_t> buffer;
    // What the track keeps in CodecPrivate goes in ahead of the frames, as in the walker.
    if (const auto piece = TrackPiece(source_, track.codec, track.codec_private, buffer)) {
      go_on = video.FeedHead(*piece);
      if (go_on && !units) {
        video.BreakHead();
      }
    }
    FrameCutter cutter(source_, video, units);
    const FrameCutter::Deliver deliver = [&](const PayloadPiece& piece) {
      go_on = video.FeedHead(piece);
      return go_on;
    };
    uint64_t covered = 0;
    BlockWalk blocks(source_, head_.bounds, track.number);
    const FrameWalk walked = blocks.Walk([&](const Span& frame, const Element& /*block*/) {
      // The limit is tested before a frame is taken, so the frame that crosses 4 MiB is still
      // handed over to the cutter. `go_on` turns false once the video reader wants no more.
      if (!go_on || covered >= kHeadFrameBytes || source_.failed()) {
        return false;
      }
      covered += frame.size;
      return cutter.Cut(frame, deliver);
    });
    if (source_.failed() || walked == FrameWalk::kReadFailed) {
      return Found::kReadFailed;
    }
    if (go_on) {
      // The head is ended as the end of the stream only when the walk ran out of frames, not when
      // it stopped at the limit.
      video.EndHead(/*end_of_stream=*/walked == FrameWalk::kEnd);
    }
    return video.has_start() ? Found::kYes : Found::kNo;
  }

  double PlayingTime(uint64_t /*tail_offset*/, uint64_t /*data_end*/) override { return Seconds(); }

  std::unique_ptr<ContainerWalker> MakeWalker(const WalkOptions& /*options*/,
                                              const VideoStream& video) override {
    // The walker keeps references to `head_` and `video`, so this object must outlive it.
    return MakeMkvWalker(source_, head_, video);
  }

  StructureDamage damage() const override { return {ElementName(damage_.id), damage_.position}; }

  ContainerTiming timing() const override {
    ContainerTiming timing;
    const uint64_t frame_duration = head_.video->default_duration;
    if (frame_duration != 0) {
      // The track's duration is in nanoseconds per frame: 40,000,000 gives 25 frames per second.
      timing.frames_per_second = kNanoseconds / static_cast<double>(frame_duration);
    }
    const double seconds = Seconds();
    if (seconds > 0) {
      // The average stands in where the track declares no frame duration: 250 frames in 10 seconds
      // give 25. A single frame says nothing about a rate.
      if (!timing.frames_per_second && frame_count_ > 1) {
        timing.frames_per_second = static_cast<double>(frame_count_) / seconds;
      }
      timing.bit_rate = BitRateOf(frame_bytes_, seconds);
    }
    return timing;
  }

  Ratio DeclaredSampleAspect(uint32_t width, uint32_t height) const override {
    // The namespace is spelled out because the bare name would find this member function and not
    // the free one.
    return mkv::DeclaredSampleAspect(*head_.video, width, height);
  }

  std::vector<ContainerField> AspectFields(const AspectPlan& plan) const override {
    return DisplayFields(*head_.video, plan);
  }

  bool ShowsTarget(const AspectPlan& plan) const override {
    return mkv::ShowsTarget(*head_.video, plan);
  }

  std::vector<ContainerField> ChecksumFields(std::span<const FieldChange> changes) override {
    return mkv::ChecksumFields(source_, head_.bounds, changes);
  }

private:
  // The segment's duration, else its frames' at the track's frame duration.
  double Seconds() const {
    if (head_.duration > 0) {
      // The duration counts ticks of `timestamp_scale` nanoseconds: 5000 ticks of 1,000,000 are 5
      // seconds.
      return head_.duration * static_cast<double>(head_.timestamp_scale) / kNanoseconds;
    }
    // With neither duration declared this is 0, and timing() then leaves the rates unset.
    return static_cast<double>(frame_count_) * static_cast<double>(head_.video->default_duration) /
           kNanoseconds;
  }

  // Every block of the segment is read by its header, and every laced block's sizes: their
  // count and bytes.
  Found Survey() {
    BlockWalk blocks(source_, head_.bounds, head_.video->number);
    const FrameWalk walked = blocks.Walk([&](const Span& frame, const Element& /*block*/) {
      ++frame_count_;
      frame_bytes_ += frame.size;
      // The visitor never asks to stop, so the walk goes through to the end or to a fault.
      return true;
    });
    switch (walked) {
      case FrameWalk::kEnd:
      case FrameWalk::kStopped:
        return Found::kYes;
      case FrameWalk::kDamaged:
        damage_ = blocks.damage();
        return Found::kDamaged;
      case FrameWalk::kReadFailed:
        break;
    }
    return Found::kReadFailed;
  }

  ByteSource& source_;
  SegmentHead head_;
  Damage damage_;
  // Counted by Survey; zero until FindVideo has reached it.
  uint64_t frame_count_ = 0;
  uint64_t frame_bytes_ = 0;
};

}  // namespace

std::unique_ptr<ContainerFile> OpenMkvFile(ByteSource& source) {
  std::array<uint8_t, kEbmlMagic.size()> head{};
  // Just the four ID bytes are compared. Another kind of EBML file passes here and is turned down
  // by FindVideo, which reads the document type.
  if (source.CopyAside(0, head.data(), head.size()) != head.size() || head != kEbmlMagic) {
    return nullptr;
  }
  return std::make_unique<MkvFile>(source);
}

}  // namespace quadrel::mkv
