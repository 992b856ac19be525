// Hands the video's bytes in one frame of a container (an MP4 sample, a Matroska block's frame) on
// as its codec takes them. H.264 and HEVC frames are NAL units with a length before each: the
// cutter reads each length and the unit's first header bytes, hands on whole only the units the
// codec wants (its parameter sets), and steps over the others by their lengths without reading
// them: those few bytes are read aside (the source's stretch is not moved for them), so the media
// data between is neither read nor mapped. Frames of other video (MPEG-1/2) are handed on as the
// bytes they are. One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/container/Walker.h"
#include "core/io/ByteSource.h"
#include "core/media/Payload.h"
#include "core/media/VideoCodec.h"

namespace quadrel {

// A stretch of file bytes: a frame, or what a track keeps of the stream beside its frames.
struct Span {
  uint64_t position = 0;
  uint64_t size = 0;
  bool operator==(const Span&) const = default;
};

// Whether the frames of `codec` are NAL units with a length before each (H.264, HEVC).
bool CarriesUnits(CodecId codec);

// What a track keeps of the stream beside its frames (`span`), as one piece read into `buffer`: a
// NAL unit codec's configuration record (kConfiguration), or MPEG video's sequence header
// (kByteStream: the frames' bytes do not follow on from it). None where the span is empty, or a
// read failed (the source says so).
std::optional<PayloadPiece> TrackPiece(ByteSource& source, CodecId codec, const Span& span,
                                       std::vector<uint8_t>& buffer);

// Hands `piece` (a TrackPiece) to `sink`, with a break after it where the frames' bytes do not
// follow on from it (MPEG video's sequence header is never pieced together with them); false when
// the sink stopped.
bool HandTrackPiece(const PayloadPiece& piece, PayloadSink& sink);

class FrameCutter {
public:
  using Deliver = std::function<bool(const PayloadPiece& piece)>;

  // `units`: the frames are NAL units with a length before each, of the size `video` says once
  // it has read the configuration record. Both stay the caller's.
  FrameCutter(ByteSource& source, const VideoStream& video, bool units)
      : source_(source), video_(video), units_(units) {}

  // Hands `frame`'s pieces to `deliver` in file order; false when it stopped them. A failed read
  // shows in the source (failed()); a unit whose length runs past its frame ends the frame there.
  bool Cut(const Span& frame, const Deliver& deliver);

private:
  bool CutUnits(const Span& frame, const Deliver& deliver);
  bool HandUnit(uint64_t position, uint64_t length, const Deliver& deliver);

  ByteSource& source_;
  const VideoStream& video_;
  const bool units_;
  std::vector<uint8_t> unit_;  // a wanted unit that does not lie whole in the source's stretch
};

// The number in the `count` bytes (at most 8) at `bytes`, most significant first.
uint64_t ReadBigEndian(const uint8_t* bytes, uint32_t count);

}  // namespace quadrel
