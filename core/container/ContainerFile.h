// A file of a container that tells itself by its own structure (a transport stream; next MP4 and
// Matroska), as the analysis and the conversion both read it: which video it carries and in which
// codec, that video's head as the walk reads it, its playing time, and its walker. Where codecs and
// containers are paired (core/Pairing.cpp) each such container is registered once, by the function
// that opens a file of it; the analysis and the conversion then read every one the same way.
#pragma once

#include <cstdint>
#include <memory>

#include "core/container/Walker.h"
#include "core/io/ByteSource.h"
#include "core/media/Codec.h"
#include "core/media/VideoCodec.h"

namespace quadrel {

enum class Found { kYes, kNo, kReadFailed };

// The video a container file carries.
struct VideoTrack {
  CodecId codec = CodecId::kNone;  // the video to convert
  // When there is none: the codec of the first other video the file names (HEVC, ...), or kNone.
  CodecId other_codec = CodecId::kNone;
};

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
  // After FindVideo: the walker that hands the video's payload on.
  virtual std::unique_ptr<ContainerWalker> MakeWalker(const WalkOptions& options) = 0;
};

// The file behind `source` as a transport stream, or nullptr when it is none (or a read failed:
// source.failed()).
std::unique_ptr<ContainerFile> OpenTransportStreamFile(ByteSource& source);

}  // namespace quadrel
