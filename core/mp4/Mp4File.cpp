/*
 * Recognises an MP4 or QuickTime movie by its first twelve bytes and presents it as a
 * ContainerFile. FindVideo has to run first: it walks the top-level boxes, reads the movie box
 * into movie_, then goes through the samples once to check that they lie within the file and to
 * total their count, bytes and duration. ReadHead, MakeWalker, timing and the aspect methods work
 * from movie_ and dereference its video track, so they may be called only after FindVideo has
 * answered kYes.
 */
#include "core/mp4/Mp4File.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/container/Container.h"
#include "core/container/FrameCutter.h"
#include "core/mp4/Box.h"
#include "core/mp4/Movie.h"
#include "core/mp4/Mp4Walker.h"
#include "core/mp4/Samples.h"
#include "core/mp4/TrackShape.h"

namespace quadrel::mp4 {
namespace {

// The video's start is looked for in the first 4 MiB of its samples.
constexpr uint64_t kHeadSampleBytes = 4194304;
constexpr size_t kBoxHeaderBytes = 8;
constexpr FourCc kQuickTimeBrand = Tag("qt  ");

// The boxes a file may begin with: its type box, or (QuickTime movies, streamed fragments) one of
// the others that stand at the top.
constexpr std::array kFirstBoxTypes = {
    Tag("ftyp"), Tag("styp"), Tag("moov"), Tag("mdat"), Tag("free"), Tag("skip"),
    Tag("wide"), Tag("pnot"), Tag("pdin"), Tag("sidx"), Tag("moof"), Tag("uuid"),
};

// The kind of file whose first box is `type`, with `brand` its major brand where it is a type box;
// none when no such file begins so.
std::optional<ContainerKind> KindOfFirstBox(FourCc type, FourCc brand, uint32_t size) {
  // Size 0 (the box runs to the end of the file) and size 1 (a 64-bit size follows the type) have
  // special meanings, so only 2 to 7, too small for the header itself, are refused.
  if (std::find(kFirstBoxTypes.begin(), kFirstBoxTypes.end(), type) == kFirstBoxTypes.end() ||
      (size > 1 && size < kBoxHeaderBytes)) {
    return std::nullopt;
  }
  if (type == Tag("ftyp")) {
    return brand == kQuickTimeBrand ? ContainerKind::kQuickTime : ContainerKind::kMp4;
  }
  // Without a type box: QuickTime's own movies, or fragments streamed on their own.
  const bool streamed = type == Tag("styp") || type == Tag("sidx") || type == Tag("moof");
  return streamed ? ContainerKind::kMp4 : ContainerKind::kQuickTime;
}

std::optional<ContainerKind> KindOfHead(std::span<const uint8_t> head) {
  // Size, type and major brand take four bytes each. 00 00 00 18, ftyp, isom gives size 24 and
  // kMp4; the same with the QuickTime brand gives kQuickTime.
  if (head.size() < kBoxHeaderBytes + 4) {
    return std::nullopt;
  }
  return KindOfFirstBox(static_cast<FourCc>(ReadBigEndian(&head[4], 4)),
                        static_cast<FourCc>(ReadBigEndian(&head[8], 4)),
                        static_cast<uint32_t>(ReadBigEndian(&head[0], 4)));
}

Found FoundOf(BoxRead read) {
  switch (read) {
    case BoxRead::kBox:
    case BoxRead::kEnd:
      return Found::kYes;
    case BoxRead::kDamaged:
      return Found::kDamaged;
    case BoxRead::kReadFailed:
      return Found::kReadFailed;
  }
  return Found::kReadFailed;
}

class Mp4File final : public ContainerFile {
public:
  Mp4File(ByteSource& source, ContainerKind kind) : source_(source), kind_(kind) {}

  const char* kind_name() const override { return ContainerKindName(kind_); }

  Found FindVideo(CodecSet converted, CodecRecogniser& /*recogniser*/, VideoTrack& track) override {
    std::optional<Box> moov;
    // Every box at the top is walked, so that one running past the file is found here.
    Found found = FoundOf(ForEachBox(source_, 0, source_.size(), damage_, [&](const Box& box) {
      if (box.type == Tag("moov") && !moov) {
        moov = box;
      }
      return BoxRead::kBox;
    }));
    if (found != Found::kYes) {
      return found;
    }
    if (!moov) {
      return Found::kNo;  // no movie: a recording whose movie box was never written
    }
    found = FoundOf(ReadMovie(source_, *moov, converted, movie_, damage_));
    if (found != Found::kYes) {
      return found;
    }
    if (!movie_.video) {
      track = {CodecId::kNone, movie_.other_codec, movie_.other_encrypted};
      return Found::kNo;
    }
    track.codec = movie_.video->entry.codec;
    return Survey();
  }

  Found ReadHead(VideoStream& video, bool& scrambled) override {
    scrambled = false;
    const VideoTrackBoxes& track = *movie_.video;
    const bool units = CarriesUnits(track.entry.codec);
    bool go_on = true;
    std::vector<uint8_t> buffer;
    if (const auto piece = EntryPiece(source_, track.entry, buffer)) {
      go_on = video.FeedHead(*piece);
      // A byte-stream header from the sample entry does not run on into the first sample's bytes,
      // so the break is marked; units come as separate pieces and need none.
      if (go_on && !units) {
        video.BreakHead();
      }
    }
    FrameCutter cutter(source_, video, units);
    const FrameCutter::Deliver deliver = [&](const PayloadPiece& piece) {
      go_on = video.FeedHead(piece);
      return go_on;
    };
    TrackSamples samples(source_, movie_, track);
    Sample sample;
    SampleRead read = SampleRead::kSample;
    // Whole sample sizes are counted and the limit is tested only between samples: with samples of
    // 3 MiB the second still starts at 3 MiB, and the loop ends at 6 MiB.
    for (uint64_t covered = 0; go_on && covered < kHeadSampleBytes && !source_.failed();
         covered += sample.size) {
      read = samples.Next(sample);
      if (read != SampleRead::kSample) {
        break;
      }
      cutter.Cut({sample.position, sample.size}, deliver);
    }
    // Tested before EndHead, so that a failed read is not taken for the end of the stream. When
    // the byte limit ended the loop, `read` is still kSample and end_of_stream is false.
    if (source_.failed() || read == SampleRead::kReadFailed) {
      return Found::kReadFailed;
    }
    if (go_on) {
      video.EndHead(/*end_of_stream=*/read == SampleRead::kEnd);
    }
    return video.has_start() ? Found::kYes : Found::kNo;
  }

  double PlayingTime(uint64_t /*tail_offset*/, uint64_t /*data_end*/) override {
    if (movie_.fragmented) {
      // The fragments' declared duration counts in the movie's timescale, the summed sample
      // durations in the track's media timescale, so each is divided by its own. 1500 units at a
      // timescale of 1000 give 1.5 seconds, the cast keeping the fraction.
      if (movie_.timescale != 0 && movie_.fragment_duration != 0) {
        return static_cast<double>(movie_.fragment_duration) / movie_.timescale;
      }
      const uint32_t media_timescale = movie_.video->media_timescale;
      return media_timescale != 0 ? static_cast<double>(sample_duration_) / media_timescale : 0.0;
    }
    return movie_.timescale != 0 ? static_cast<double>(movie_.duration) / movie_.timescale : 0.0;
  }

  std::unique_ptr<ContainerWalker> MakeWalker(const WalkOptions& /*options*/,
                                              const VideoStream& video) override {
    // The walker keeps a reference to movie_, so this object must outlive it.
    return MakeMp4Walker(source_, kind_, movie_, video);
  }

  StructureDamage damage() const override { return {TagName(damage_.type), damage_.position}; }

  ContainerTiming timing() const override {
    ContainerTiming timing;
    const uint32_t media_timescale = movie_.video->media_timescale;
    // A zero in any of the three leaves the default timing and would otherwise reach a division.
    // 250 samples lasting 250000 units at a timescale of 25000 take 10 seconds, so 25 frames per
    // second.
    if (sample_count_ == 0 || sample_duration_ == 0 || media_timescale == 0) {
      return timing;
    }
    const double seconds = static_cast<double>(sample_duration_) / media_timescale;
    timing.frames_per_second = static_cast<double>(sample_count_) / seconds;
    timing.bit_rate = BitRateOf(sample_bytes_, seconds);
    return timing;
  }

  Ratio DeclaredSampleAspect(uint32_t width, uint32_t height) const override {
    // The namespace is spelled out because the bare name would find this member function instead.
    return mp4::DeclaredSampleAspect(*movie_.video, width, height);
  }

  std::vector<ContainerField> AspectFields(const AspectPlan& plan) const override {
    return AspectFieldsOf(*movie_.video, plan);
  }

private:
  // Every sample of the track must lie within the file; their count, bytes and duration.
  Found Survey() {
    TrackSamples samples(source_, movie_, *movie_.video);
    Sample sample;
    for (;;) {
      const SampleRead read = samples.Next(sample);
      switch (read) {
        case SampleRead::kSample:
          break;
        case SampleRead::kEnd:
          return Found::kYes;
        case SampleRead::kDamaged:
          damage_ = samples.origin();
          return Found::kDamaged;
        case SampleRead::kReadFailed:
          return Found::kReadFailed;
      }
      // The position is compared first so that the subtraction cannot wrap, and no sum is formed
      // that could overflow. In a file of 1000 bytes a sample at 900 may hold 100 bytes but not
      // 101.
      if (sample.position > source_.size() || sample.size > source_.size() - sample.position) {
        damage_ = samples.origin();  // the table that places a sample outside the file
        return Found::kDamaged;
      }
      // The totals start at zero with the object and are only added to, so they hold for a single
      // FindVideo call.
      ++sample_count_;
      sample_bytes_ += sample.size;
      sample_duration_ += sample.duration;
    }
  }

  ByteSource& source_;
  const ContainerKind kind_;
  Movie movie_;
  Damage damage_;
  uint64_t sample_count_ = 0;
  uint64_t sample_bytes_ = 0;
  uint64_t sample_duration_ = 0;
};

}  // namespace

bool BeginsAsMp4File(std::span<const uint8_t> head) {
  return KindOfHead(head).has_value();
}

std::unique_ptr<ContainerFile> OpenMp4File(ByteSource& source) {
  std::array<uint8_t, kBoxHeaderBytes + 4> head{};
  // A short file or a failed read yields fewer bytes. Only those are passed on, so KindOfHead
  // refuses them instead of judging by the zeros left in the array.
  const size_t count = source.CopyAside(0, head.data(), head.size());
  const std::optional<ContainerKind> kind = KindOfHead({head.data(), count});
  if (!kind) {
    return nullptr;
  }
  return std::make_unique<Mp4File>(source, *kind);
}

}  // namespace quadrel::mp4
