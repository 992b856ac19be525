// Hands the video's bytes in one sample on as its codec takes them. H.264 and HEVC samples are NAL
// units with a length before each: the cutter reads each length and the unit's first header
// bytes, hands on whole only the units the codec wants (its parameter sets), and steps over the
// others by their lengths without reading them: those few bytes are read aside (the source's
// stretch is not moved for them), so the media data between is neither read nor mapped. Samples
// of other video (MPEG-1/2) are handed on as the bytes they are. One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/io/ByteSource.h"
#include "core/media/Payload.h"
#include "core/media/VideoCodec.h"
#include "core/mp4/SampleEntry.h"
#include "core/mp4/Samples.h"

namespace quadrel::mp4 {

// Whether the samples of `entry` are NAL units with a length before each (H.264, HEVC).
bool CarriesUnits(const SampleEntry& entry);

// What the sample entry keeps of the stream beside the samples, as one piece read into `buffer`:
// a NAL unit codec's configuration record (kConfiguration), or MPEG video's sequence header
// (kByteStream: the samples' bytes do not follow on from it). None where it keeps nothing, or a
// read failed (the source says so).
std::optional<PayloadPiece> EntryPiece(ByteSource& source, const SampleEntry& entry,
                                       std::vector<uint8_t>& buffer);

class SampleCutter {
public:
  using Deliver = std::function<bool(const PayloadPiece& piece)>;

  // `units`: the samples are NAL units with a length before each, of the size `video` says once
  // it has read the configuration record. Both stay the caller's.
  SampleCutter(ByteSource& source, const VideoStream& video, bool units)
      : source_(source), video_(video), units_(units) {}

  // Hands `sample`'s pieces to `deliver` in file order; false when it stopped them. A failed
  // read shows in the source (failed()); a unit whose length runs past its sample ends the sample
  // there.
  bool Cut(const Sample& sample, const Deliver& deliver);

private:
  bool CutUnits(const Sample& sample, const Deliver& deliver);
  bool HandUnit(uint64_t position, uint64_t length, const Deliver& deliver);

  ByteSource& source_;
  const VideoStream& video_;
  const bool units_;
  std::vector<uint8_t> unit_;  // a wanted unit that does not lie whole in the source's stretch
};

}  // namespace quadrel::mp4
