// Finds the sequence parameter sets in a byte stream of NAL units (H.264, HEVC) fed in pieces, and
// gathers each one's bytes with the file position of every byte. Which units are SPS is the
// codec's to say, by the first byte of their header.
//
// A NAL unit begins after a start code 00 00 01 and ends before the next 00 00 00 or 00 00 01 (or
// where the stream ends); the pieces need not follow each other in the file (transport packets),
// so a unit spread over pieces is gathered across them, byte by byte with its position. A start
// code and its unit survive from one Feed to the next. At a break in the stream (bytes of it are
// missing) the unit being gathered ends, cut, with the bytes before the break: they are the
// unit's own, and where its fields lie within them they can be read and changed all the same.
// A small value type holding at most one unit's bytes; one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/media/Payload.h"

namespace quadrel::nal {

// An SPS is gathered up to this many bytes (the largest, with every scaling list, reference
// picture set and HRD, has a few hundred); one longer is handed on cut there.
inline constexpr size_t kMaxSpsBytes = 4096;

// One SPS as it stands in the stream.
struct SpsUnit {
  std::span<const uint8_t> nal;         // the NAL unit from its header on
  std::span<const uint64_t> positions;  // the file position of each of its bytes
  // The unit was cut: by a break in the stream, or after kMaxSpsBytes; its end is not known.
  bool cut = false;
};

class SpsSink {
public:
  virtual ~SpsSink() = default;
  // Called for each SPS, in stream order. Returning false stops the Feed (or Finish) that called
  // it; the scanner is not to be fed again.
  virtual bool OnSps(const SpsUnit& unit) = 0;
};

// Whether a NAL unit that begins with the header byte `header` is an SPS of the codec.
using SpsTest = bool (*)(uint8_t header);

class SpsScanner {
public:
  explicit SpsScanner(SpsTest is_sps) : is_sps_(is_sps) {}

  // Feeds `count` bytes whose first lies at file position `position` (the bytes of one piece lie
  // one after another in the file). False when the sink stopped it.
  bool Feed(const uint8_t* data, size_t count, uint64_t position, SpsSink& sink);

  // Passes over the leading pieces of `run` (see VideoStream::FeedRun: one buffer, rising
  // addresses) in which Feed would find no start code, as Feed would, searching the run's bytes
  // for pairs of zeros as one stretch rather than piece by piece. Returns how many it passed: the
  // next one may hold (or end) a start code, or continue a unit, and is to be fed.
  size_t PassOver(std::span<const PayloadPiece> run);

  // A break in the stream, or its end: an SPS being gathered ends here and goes to the sink
  // (cut, at a break), and no start code is pieced together from bytes on both sides. False when
  // the sink stopped it.
  bool Break(SpsSink& sink, bool end_of_stream = false);

private:
  // Gathers data[i...] into the unit; returns the index where the search goes on (count when the
  // unit goes on in the next piece). `stopped` is set when the sink stopped.
  size_t Gather(const uint8_t* data, size_t count, size_t i, uint64_t position, SpsSink& sink,
                bool& stopped);
  // The index of the first byte after a start code at or after `i`, or count; sets after_prefix_
  // when the piece ends right after one.
  size_t FindUnitStart(const uint8_t* data, size_t count, size_t i);
  // The byte `back` places before data[k] (from the earlier pieces where k < back).
  uint8_t Before(const uint8_t* data, size_t k, size_t back) const;
  // Hands the gathered unit, less the zero bytes at its end, to the sink.
  bool Deliver(SpsSink& sink, bool cut);
  void Begin();

  SpsTest is_sps_;
  // The last two bytes fed before the current piece (0xFF after a break: no zeros).
  std::array<uint8_t, 2> tail_{0xFF, 0xFF};
  bool after_prefix_ = false;  // the bytes fed end in 00 00 01
  bool gathering_ = false;
  int zeros_ = 0;  // zero bytes at the end of the unit gathered so far
  std::vector<uint8_t> nal_;
  std::vector<uint64_t> positions_;
};

}  // namespace quadrel::nal
