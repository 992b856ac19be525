#include "core/nal/SpsScanner.h"

#include "core/nal/ZeroPairs.h"

namespace quadrel::nal {
namespace {

constexpr uint8_t kStartCodeLastByte = 0x01;

}  // namespace

void SpsScanner::Begin() {
  gathering_ = true;
  zeros_ = 0;
  nal_.clear();
  positions_.clear();
}

uint8_t SpsScanner::Before(const uint8_t* data, size_t k, size_t back) const {
  return k >= back ? data[k - back] : tail_[tail_.size() - (back - k)];
}

bool SpsScanner::Deliver(SpsSink& sink, bool cut) {
  gathering_ = false;
  // Zero bytes at the end belong to the stream (before a start code), not to the unit.
  const size_t size = nal_.size() - static_cast<size_t>(zeros_);
  return sink.OnSps({std::span<const uint8_t>(nal_.data(), size),
                     std::span<const uint64_t>(positions_.data(), size), cut});
}

size_t SpsScanner::Gather(const uint8_t* data, size_t count, size_t i, uint64_t position,
                          SpsSink& sink, bool& stopped) {
  for (; i < count; ++i) {
    const uint8_t byte = data[i];
    if (zeros_ >= 2 && byte <= 0x02) {
      // 00 00 00, 00 00 01 (or 00 00 02, which no unit holds): the unit ended before its zeros.
      // The search goes on at this byte, which may end a start code.
      stopped = !Deliver(sink, false);
      return i;
    }
    if (nal_.size() == kMaxSpsBytes) {
      stopped = !Deliver(sink, true);  // no start code can lie within the rest of the unit
      return i;
    }
    nal_.push_back(byte);
    positions_.push_back(position + i);
    zeros_ = byte == 0 ? zeros_ + 1 : 0;
  }
  return count;
}

size_t SpsScanner::FindUnitStart(const uint8_t* data, size_t count, size_t i) {
  const auto found = [&](size_t header) {
    if (header == count) {
      after_prefix_ = true;  // the unit's header byte comes with the next piece
    }
    return header;
  };
  // A start code whose zeros lie (in part) in the bytes fed before: its 01 is one of this piece's
  // first two bytes.
  for (; i < 2 && i < count; ++i) {
    if (data[i] == kStartCodeLastByte && Before(data, i, 1) == 0 && Before(data, i, 2) == 0) {
      return found(i + 1);
    }
  }
  // Within the piece: two zero bytes, then (after any further zeros) 01. Outside start codes two
  // zero bytes stand only before an emulation-prevention byte, so they are rare in a byte stream.
  while (i < count) {
    const size_t pair = FindZeroPair(data, i - 2, count);
    size_t k = pair + 2;
    while (k < count && data[k] == 0) {
      ++k;
    }
    if (k >= count) {
      return count;  // zeros up to the piece's end: the next piece's first bytes tell
    }
    if (data[k] == kStartCodeLastByte) {
      return found(k + 1);
    }
    i = k + 1;
  }
  return count;
}

bool SpsScanner::Feed(const uint8_t* data, size_t count, uint64_t position, SpsSink& sink) {
  size_t i = 0;
  bool stopped = false;
  if (count > 0 && after_prefix_) {
    after_prefix_ = false;
    if (is_sps_(data[0])) {
      Begin();
    }
  }
  while (i < count && !stopped) {
    if (gathering_) {
      i = Gather(data, count, i, position, sink, stopped);
      continue;
    }
    i = FindUnitStart(data, count, i);
    if (i < count && is_sps_(data[i])) {
      Begin();
    }
  }
  if (count >= 2) {
    tail_ = {data[count - 2], data[count - 1]};
  } else if (count == 1) {
    tail_ = {tail_[1], data[0]};
  }
  return !stopped;
}

size_t SpsScanner::PassOver(std::span<const PayloadPiece> run) {
  if (run.empty() || gathering_ || after_prefix_) {
    return 0;
  }
  const uint8_t* const base = run.front().bytes.data();
  const size_t end = static_cast<size_t>(run.back().bytes.data() + run.back().bytes.size() - base);
  size_t pair = 0;  // the first pair of zeros (its first byte) from a piece looked at on
  bool searched = false;
  std::array<uint8_t, 2> tail = tail_;
  size_t passed = 0;
  for (const PayloadPiece& piece : run) {
    const size_t at = static_cast<size_t>(piece.bytes.data() - base);
    const size_t count = piece.bytes.size();
    // A start code needs two zero bytes before its 01: a pair that ends in the piece's first byte
    // (with the bytes fed before), or one that lies in it (the search of the stretch tells; a pair
    // that lies in a gap or across a piece's end is no pair of the stream).
    if (piece.framing != PieceFraming::kByteStream || count < tail.size() ||
        (tail[1] == 0 && (tail[0] == 0 || piece.bytes[0] == 0))) {
      break;
    }
    if (!searched || pair < at) {
      pair = FindZeroPair(base, at, end);
      searched = true;
    }
    if (pair + 1 < at + count) {
      break;
    }
    tail = {piece.bytes[count - 2], piece.bytes[count - 1]};
    ++passed;
  }
  tail_ = tail;
  return passed;
}

bool SpsScanner::Break(SpsSink& sink, bool end_of_stream) {
  tail_ = {0xFF, 0xFF};
  after_prefix_ = false;
  if (!gathering_) {
    return true;
  }
  return Deliver(sink, !end_of_stream);
}

}  // namespace quadrel::nal
