// The start of an H.264 video stream: whether a file is an H.264 byte stream, and the first
// sequence parameter set of the video, which gives the conversion its pattern (the coded picture
// size) and the analysis its fields. Found in a bare stream's first bytes or in the
// demultiplexed payload of a transport stream's head, the way the conversion walks it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/avc/SarField.h"
#include "core/avc/SpsScanner.h"
#include "core/container/TransportStream.h"
#include "core/container/TsProbe.h"
#include "core/io/ByteSource.h"

namespace quadrel {

// The first SPS of a video stream: its bytes and their file positions, and what it says.
struct FirstSps {
  std::vector<uint8_t> nal;
  std::vector<uint64_t> positions;
  avc::SpsReading reading;

  avc::SpsUnit unit() const { return {nal, positions, false}; }
};

// Takes the first SPS handed to it that is whole (not cut) and reads; the others are passed
// over. Stops the feed once it has one.
class FirstSpsFinder final : public avc::SpsSink {
public:
  bool OnSps(const avc::SpsUnit& unit) override;
  const std::optional<FirstSps>& found() const { return found_; }

private:
  std::optional<FirstSps> found_;
};

// Whether `head`, a file's first bytes, begins as an H.264 byte stream: zero bytes, 01 after at
// least two of them, then a NAL unit header (forbidden_zero_bit clear, nal_unit_type 1-23). An
// MPEG stream never does (its first start code's byte has the top bit set, or is 00).
bool BeginsAsAvcStream(std::span<const uint8_t> head);

// The first SPS within the stream bytes [0, limit), fed from `bytes` (one piece, file position 0
// at its start; `stream_ends` when the stream ends with them). An SPS must lie wholly within them.
std::optional<FirstSps> FindFirstSps(std::span<const uint8_t> bytes, uint64_t limit,
                                     bool stream_ends);
// The same over the file behind `source` (a bare stream); `read_failed` is set when a read failed.
std::optional<FirstSps> FindFirstSpsInFile(ByteSource& source, uint64_t limit, bool& read_failed);

// What the head of an H.264 transport stream tells.
struct TsAvcStart {
  std::optional<FirstSps> sps;
  std::optional<uint64_t> first_pcr;
  TsWalkCounts counts;  // of the part of the head walked
};

// The first whole SPS of the video stream within the head (kTsHeadBytes), walked as the
// conversion walks it, and the program's first clock reference. kNotFound when there is none;
// `start.counts` then tells whether the video packets were there but scrambled.
TsSearch FindAvcStart(ByteSource& source, const TsVideoStream& stream, TsAvcStart& start);

}  // namespace quadrel
