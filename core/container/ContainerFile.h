// A file of a container that tells itself by its own structure (a transport stream, MP4 and
// QuickTime; next Matroska), as the analysis and the conversion both read it: which video it
// carries and in which codec, that video's head as the walk reads it, its playing time, and its
// walker; and where the container declares the video's aspect itself (which players take before
// the stream's), that aspect and the fields that hold it. Where codecs and containers are paired
// (core/Pairing.cpp) each such container is registered once, by the function that opens a file of
// it; the analysis and the conversion then read every one the same way.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/container/ContainerField.h"
#include "core/container/Walker.h"
#include "core/io/ByteSource.h"
#include "core/media/Codec.h"
#include "core/media/VideoCodec.h"

namespace quadrel {

enum class Found {
  kYes,
  kNo,
  kReadFailed,
  kDamaged,  // the container's structure is damaged (damage() says where): nothing may change
};

// The video a container file carries.
struct VideoTrack {
  CodecId codec = CodecId::kNone;  // the video to convert
  // When there is none: the codec of the first other video the file names (HEVC, ...), or kNone;
  // and whether that video is encrypted.
  CodecId other_codec = CodecId::kNone;
  bool encrypted = false;
};

// Where a container's structure is damaged: the unit of it (a box, an element) whose size runs
// past its parent or the file, or whose data lies outside the file.
struct StructureDamage {
  std::string unit;  // its name in the container's own terms ("trak")
  uint64_t position = 0;
};

// What a container says of its video's timing, where it says it: the frame rate from the
// samples' durations and the bit rate from their sizes.
struct ContainerTiming {
  std::optional<double> frames_per_second;
  std::optional<uint64_t> bit_rate;  // bit/s
};

// The bit rate of `bytes` played in `seconds` (> 0); none where it is beyond any a player could
// keep up with (and beyond what 64 bits hold).
inline std::optional<uint64_t> BitRateOf(uint64_t bytes, double seconds) {
  const double bits = static_cast<double>(bytes) * 8.0 / seconds;
  if (bits >= 9e18) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(std::llround(bits));
}

class ContainerFile {
public:
  virtual ~ContainerFile() = default;

  // "TS", "M2TS", ... as the analysis names the kind.
  virtual const char* kind_name() const = 0;
  // Finds the video to follow: the first of a codec in `converted`, or, where the file carries
  // video without naming its codec, the video `recogniser` takes for one.
  virtual Found FindVideo(CodecSet converted, CodecRecogniser& recogniser, VideoTrack& track) = 0;
  // After FindVideo: feeds the head of the video to `video` as the walk reads it. kYes when
  // `video` found its start; with kNo, `scrambled` tells whether the video was there but
  // scrambled.
  virtual Found ReadHead(VideoStream& video, bool& scrambled) = 0;
  // After ReadHead: the playing time in seconds (0 when the file does not tell), reading the end
  // of the file from `tail_offset` to `data_end` where it needs to. A failed read shows in the
  // file's ByteSource.
  virtual double PlayingTime(uint64_t tail_offset, uint64_t data_end) = 0;
  // After ReadHead: the walker that hands the video's payload on to the codec of `video` (the
  // stream whose head was read, which stays the caller's and outlives the walker); a container
  // that cuts NAL units asks it which units it reads.
  virtual std::unique_ptr<ContainerWalker> MakeWalker(const WalkOptions& options,
                                                      const VideoStream& video) = 0;

  // After FindVideo returned kDamaged: where.
  virtual StructureDamage damage() const { return {}; }
  // After FindVideo: the video's timing, where the container keeps it.
  virtual ContainerTiming timing() const { return {}; }
  // After FindVideo: the sample aspect the container declares for a picture of `width` x
  // `height` (the stream's), which players show before the stream's own; 0:0 where it declares
  // none.
  virtual Ratio DeclaredSampleAspect(uint32_t /*width*/, uint32_t /*height*/) const { return {}; }
  // After FindVideo: the container's own fields of the aspect, each with the value it takes for
  // `plan`, in file order; none where the container keeps no such field.
  virtual std::vector<ContainerField> AspectFields(const AspectPlan& /*plan*/) const { return {}; }
  // After FindVideo: whether the fields AspectFields gives for `plan` show its target (or the
  // container shows no aspect of its own); where not, the file is not converted.
  virtual bool ShowsTarget(const AspectPlan& /*plan*/) const { return true; }
  // After the stream's bytes and the aspect fields changed (`changes`, sorted by position): the
  // container's checksums that cover a changed byte (Matroska's CRC-32 elements), each with the
  // value it takes, in the order they are to be written; none where the container keeps none.
  virtual std::vector<ContainerField> ChecksumFields(std::span<const FieldChange> /*changes*/) {
    return {};
  }
};

// The file behind `source` as a transport stream, or nullptr when it is none (or a read failed:
// source.failed()).
std::unique_ptr<ContainerFile> OpenTransportStreamFile(ByteSource& source);

}  // namespace quadrel
