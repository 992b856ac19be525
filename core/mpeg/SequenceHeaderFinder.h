// The search for a stream's first sequence header (00 00 01 B3), fed the stream's bytes in pieces.
//
// Both the analysis and the conversion look for the first sequence header from the start of the
// stream, each within its own window (SequenceHeaderWindow): the analysis over its 2 MiB head,
// the conversion over the first MiB. The search itself is one: SequenceHeaderFinder. It also
// collects the header's eight bytes, so the pattern is known without the header lying whole
// anywhere in the file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace quadrel {

// Where the first sequence header may lie.
struct SequenceHeaderWindow {
  // Stream bytes [0, limit) are searched; a header must lie within them up to `bytes_needed`.
  uint64_t limit = 0;
  // Bytes from the header's first byte on that must lie inside the window: 8 for a pattern
  // (start code to aspect and frame-rate byte), 12 for a header whose fields can be decoded.
  uint32_t bytes_needed = 8;
  // The start-code window begins as zeros, not ones: a stream beginning 01 B3 then holds a
  // header at -2. (-1, from a stream beginning 00 01 B3, stays "none" to the probe and the search
  // goes on past it.)
  bool zeros_before = false;
};

// The conversion's window: the first MiB (or the whole stream when it is shorter), room for the
// pattern.
SequenceHeaderWindow ConversionHeaderWindow(uint64_t stream_size);
// The analysis' window over a head buffer of `head_length` bytes: room for the decoded fields.
SequenceHeaderWindow AnalysisHeaderWindow(uint32_t head_length);

// Finds the first sequence header (00 00 01 B3) of a stream fed in pieces, and collects its
// first eight bytes. A header cut off by the end of the window settles the search with no
// header: every later one would be cut off too. A small value type; one thread.
class SequenceHeaderFinder {
public:
  explicit SequenceHeaderFinder(const SequenceHeaderWindow& window);

  // Feeds the next bytes of the stream. False once the answer is settled (found, or none within
  // the window), so that the caller can stop feeding.
  bool Feed(std::span<const uint8_t> bytes);

  // Once settled, or after the last piece: the stream index of the header's first byte (-2 is
  // possible with zeros_before), or nullopt when there is none within the window (also when the
  // stream ended before the header was complete).
  std::optional<int64_t> start() const { return complete() ? start_ : std::nullopt; }
  // Bytes 0-7 of that header as they stand in the stream (zeros for the ones before index 0).
  const std::array<uint8_t, 8>& pattern() const { return pattern_; }

private:
  bool complete() const { return start_ && collected_ >= pattern_.size(); }

  SequenceHeaderWindow window_;
  uint32_t state_;
  uint64_t fed_ = 0;  // stream index of the next byte
  std::optional<int64_t> start_;
  size_t collected_ = 0;  // pattern bytes collected so far
  bool settled_ = false;
  std::array<uint8_t, 8> pattern_{};
};

// The first sequence header within `window` of the stream `bytes` (one piece).
std::optional<int64_t> FindFirstSequenceHeader(std::span<const uint8_t> bytes,
                                               const SequenceHeaderWindow& window);

}  // namespace quadrel
