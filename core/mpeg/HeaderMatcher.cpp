#include "core/mpeg/HeaderMatcher.h"

#include <cstring>

#include "core/mpeg/StartCodes.h"

namespace quadrel {
namespace {

// A window can only match where the raw byte four before byte 7 is kSequenceHeaderCode:
// reducing a byte never yields 0xB3.

}  // namespace

HeaderMatcher::HeaderMatcher(const std::array<uint8_t, 8>& pattern) : pattern_(pattern) {
  pattern_[7] &= 0x0F;
}

uint8_t HeaderMatcher::WindowValue(uint64_t index) const {
  if (index < base_) {
    return tail_[7 - (base_ - index)];  // fed earlier: held in the tail as the window holds it
  }
  const uint8_t raw = data_[index - base_];
  for (int i = 0; i < reduced_count_; ++i) {
    if (reduced_[i] == index) {
      return raw & 0x0F;
    }
  }
  return raw;
}

bool HeaderMatcher::TestCandidate(uint64_t index, MatchSink& sink) {
  const uint64_t start = index - 7;
  // Fast path: no byte of this window was reduced and all of it lies in this piece.
  const bool plain =
      start >= base_ && (reduced_count_ == 0 || reduced_[reduced_count_ - 1] < start);
  if (plain) {
    if (std::memcmp(data_ + (start - base_), pattern_.data(), 7) != 0) {
      return true;
    }
  } else {
    for (uint64_t k = 0; k < 7; ++k) {
      if (WindowValue(start + k) != pattern_[k]) {
        return true;
      }
    }
  }
  // Seven bytes agree: the new byte is byte 7 as found, reduced in the window from now on.
  const uint8_t found = data_[index - base_];
  if (reduced_count_ == 2) {
    reduced_[0] = reduced_[1];
    reduced_count_ = 1;
  }
  reduced_[reduced_count_++] = index;
  // A 0xB3 right after it may begin a header whose 01 is this reduced byte.
  const uint64_t after = index - base_ + 1;
  if (after < count_ && data_[after] == kSequenceHeaderCode && after < pending_) {
    pending_ = static_cast<size_t>(after);
  }
  if ((found & 0x0F) != pattern_[7]) {
    return true;
  }
  HeaderMatch match;
  match.position = position_ + (index - base_);
  match.header_bytes = {WindowValue(index - 3), WindowValue(index - 2), WindowValue(index - 1),
                        found};
  return sink.OnMatch(match);
}

size_t HeaderMatcher::PassOver(std::span<const PayloadPiece> run) {
  if (run.empty() || TailHoldsCandidate()) {
    return 0;
  }
  const uint8_t* const end = run.back().bytes.data() + run.back().bytes.size();
  const auto find_b3 = [end](const uint8_t* from) {
    const auto* found = static_cast<const uint8_t*>(
        std::memchr(from, kSequenceHeaderCode, static_cast<size_t>(end - from)));
    return found != nullptr ? found : end;
  };
  const uint8_t* b3 = nullptr;     // the next 0xB3 at or after the piece looked at, or `end`
  uint8_t before = tail_[6];       // the stream's byte before the piece looked at
  bool candidate_in_tail = false;  // the last piece passed ends in a candidate's first bytes
  size_t passed = 0;
  uint64_t fed = 0;
  for (const PayloadPiece& piece : run) {
    const uint8_t* const data = piece.bytes.data();
    const size_t count = piece.bytes.size();
    if (count < tail_.size() || candidate_in_tail) {
      break;
    }
    if (b3 == nullptr || b3 < data) {
      b3 = find_b3(data);
    }
    // Each 0xB3 of the piece after 01: before the piece's last four bytes it is a candidate (at
    // its first byte, after the byte before the piece); within them, the window's tail holds one
    // for the next piece, which is then not passed over.
    bool candidate = false;
    for (; b3 < data + count; b3 = find_b3(b3 + 1)) {
      const size_t at = static_cast<size_t>(b3 - data);
      if ((at == 0 ? before : data[at - 1]) == 0x01) {
        if (at >= count - 4) {
          candidate_in_tail = true;
        } else {
          candidate = true;
          break;
        }
      }
    }
    if (candidate) {
      break;
    }
    before = data[count - 1];
    fed += count;
    ++passed;
  }
  if (passed > 0) {
    const std::span<const uint8_t> last = run[passed - 1].bytes;
    std::memcpy(tail_.data(), last.data() + last.size() - tail_.size(), tail_.size());
    fed_ += fed;
  }
  return passed;
}

bool HeaderMatcher::FeedAnyCase(const uint8_t* data, size_t count, uint64_t position,
                                MatchSink& sink) {
  if (count == 0) {
    return true;
  }
  data_ = data;
  count_ = count;
  base_ = fed_;
  position_ = position;
  reduced_count_ = 0;
  pending_ = kNone;
  const uint64_t end = base_ + count;
  bool go_on = true;

  // Headers that began in earlier pieces: their 0xB3 is among the tail's last four bytes.
  for (uint64_t i = 3; i < 7 && go_on; ++i) {
    const uint64_t index = base_ - 7 + i + 4;  // byte 7 of that header
    if (index >= end) {
      break;
    }
    if (tail_[i] == kSequenceHeaderCode) {
      go_on = TestCandidate(index, sink);
    }
  }
  // Headers whose 0xB3 lies in this piece and whose byte 7 lies in it too. The window must hold
  // 01 just before the 0xB3: a raw 01, or (rarely) a byte 7 reduced to 01 in this piece.
  if (count > 4 && go_on) {
    const size_t limit = count - 4;  // one past the last 0xB3 with its byte 7 in this piece
    if (data[0] == kSequenceHeaderCode) {
      go_on = TestCandidate(base_ + 4, sink);  // the byte before it is in the tail
    }
    for (size_t from = 1; go_on;) {
      size_t next = FindOneThenB3(data, from, limit);
      if (pending_ < next) {
        next = pending_;
      }
      if (next >= limit) {
        break;
      }
      if (next == pending_) {
        pending_ = kNone;
      }
      go_on = TestCandidate(base_ + next + 4, sink);
      from = next + 1;
    }
  }

  // Keep the window's last seven bytes for the next piece.
  std::array<uint8_t, 7> next{};
  for (uint64_t k = 0; k < 7; ++k) {
    next[k] = WindowValue(end - 7 + k);
  }
  tail_ = next;
  fed_ = end;
  data_ = nullptr;
  return go_on;
}

}  // namespace quadrel
