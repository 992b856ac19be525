// Finds the sequence headers that match a pattern in a stream of bytes fed in pieces.
//
// The rule, byte by byte: an 8-byte window holds the last eight bytes fed (zeros before the
// first). When a byte enters the window and the seven bytes before it equal pattern bytes 0-6,
// the byte is noted as "byte 7 as found" and reduced in the window to its low four bits (its
// frame_rate_code); if it then equals pattern byte 7 the window is a match, and the byte's file
// position is the match position. The window survives from one Feed to the next, so a header
// split between two payloads is found at its byte 7 in the later one.
//
// Feed follows that rule exactly but jumps from one "01 B3" pair to the next instead of moving
// the window over every byte (a header can only match where the window holds 01 B3 at its
// bytes 2 and 3), and passes over a piece without such a pair in one search. A small value type;
// one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/media/Payload.h"
#include "core/mpeg/StartCodes.h"

namespace quadrel {

struct HeaderMatch {
  uint64_t position = 0;                  // file position of the header's byte 7
  std::array<uint8_t, 4> header_bytes{};  // window bytes 4-6, then byte 7 as found
};

class MatchSink {
public:
  virtual ~MatchSink() = default;
  // Called for each match, in stream order. Returning false stops the Feed that called it.
  virtual bool OnMatch(const HeaderMatch& match) = 0;
};

class HeaderMatcher {
public:
  // `pattern`: bytes 0-7 of the first sequence header; byte 7 is reduced to its low four bits.
  explicit HeaderMatcher(const std::array<uint8_t, 8>& pattern);

  // Feeds `count` bytes whose first lies at file position `position` (the bytes of one piece lie
  // one after another in the file). False when the sink stopped it.
  // Pieces need not follow each other in the file: the match position is the file position of
  // byte 7 in the piece that holds it, wherever the earlier bytes lay.
  bool Feed(const uint8_t* data, size_t count, uint64_t position, MatchSink& sink) {
    // A piece in which no 0xB3 stands right after 01 (in the window: after the tail's last byte
    // for its first one), after a tail that holds no such pair among its last four bytes either,
    // holds no candidate: the window moves on with the piece's last seven bytes as they stand.
    // (Transport packets feed short pieces, nearly all of them such.)
    if (count >= tail_.size() && !TailHoldsCandidate() &&
        !(data[0] == kSequenceHeaderCode && tail_[6] == 0x01) &&
        FindOneThenB3(data, 1, count - 4) == count - 4) {
      std::memcpy(tail_.data(), data + count - tail_.size(), tail_.size());
      fed_ += count;
      return true;
    }
    return FeedAnyCase(data, count, position, sink);
  }

  // Passes over the leading pieces of `run` (see VideoStream::FeedRun: one buffer, rising
  // addresses) that Feed would pass over without a candidate, as Feed would, searching the run's
  // bytes as one stretch rather than piece by piece. Returns how many it passed: the next one may
  // hold a candidate (or is shorter than the window's tail) and is to be fed.
  size_t PassOver(std::span<const PayloadPiece> run);

  // Forgets the bytes fed so far, as at a break in the stream: the window holds zeros again, so
  // no header is assembled from bytes on both sides of the break.
  void Reset() { tail_ = {}; }

private:
  // The first index i in [from, to) with data[i] == 0xB3 and data[i - 1] == 0x01, or `to`.
  // `from` is at least 1. (glibc's memchr outruns a hand-written SSE2 search for the pair: 0xB3
  // comes about once in 256 bytes of coded video, the pair once in 64 KiB.)
  static size_t FindOneThenB3(const uint8_t* data, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const auto* hit =
          static_cast<const uint8_t*>(std::memchr(data + i, kSequenceHeaderCode, to - i));
      if (hit == nullptr) {
        return to;
      }
      i = static_cast<size_t>(hit - data);
      if (data[i - 1] == 0x01) {
        return i;
      }
    }
    return to;
  }

  // Whether a header whose 0xB3 the tail holds (after 01) may end in the next piece.
  bool TailHoldsCandidate() const {
    for (size_t i = 3; i < tail_.size(); ++i) {
      if (tail_[i] == kSequenceHeaderCode && tail_[i - 1] == 0x01) {
        return true;
      }
    }
    return false;
  }
  // Feed, whatever the piece holds.
  bool FeedAnyCase(const uint8_t* data, size_t count, uint64_t position, MatchSink& sink);
  // The window's value of the byte with stream index `index` while a piece is fed.
  uint8_t WindowValue(uint64_t index) const;
  // Tests the header whose byte 7 has stream index `index` (its 0xB3 stands four before).
  bool TestCandidate(uint64_t index, MatchSink& sink);

  std::array<uint8_t, 8> pattern_;
  // The window's last seven bytes, as the window holds them (reduced bytes reduced).
  std::array<uint8_t, 7> tail_{};
  // Stream index of the next byte. Indexes start at 7, so that the window's seven leading zeros
  // have indexes 0-6.
  uint64_t fed_ = 7;
  // The piece being fed.
  static constexpr size_t kNone = SIZE_MAX;
  const uint8_t* data_ = nullptr;
  size_t count_ = 0;
  uint64_t base_ = 0;      // stream index of data_[0]
  uint64_t position_ = 0;  // file position of data_[0]
  // Stream indexes of the bytes in this piece reduced so far (at most the last two matter: two
  // bytes 7 of overlapping headers lie at least five apart).
  uint64_t reduced_[2] = {};
  int reduced_count_ = 0;
  // Index in the piece of a 0xB3 that follows a reduced byte and still waits for its test.
  size_t pending_ = kNone;
};

}  // namespace quadrel
