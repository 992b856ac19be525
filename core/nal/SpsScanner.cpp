#include "core/nal/SpsScanner.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 where the processor has it, chosen as the program runs (the build targets every x86-64).
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUADREL_AVX2_PAIR_SEARCH 1
#include <immintrin.h>
#endif

namespace quadrel::nal {
namespace {

constexpr uint8_t kStartCodeLastByte = 0x01;

#if defined(__SSE2__)
// The first block of 64 bytes from data[k] on (k, k + 64, ...) in which a pair of zeros starts
// (the last byte's pair ends in the byte after the block, which lies before `to`); or, where none
// does, the first k with fewer than 65 bytes before `to`. A block is tested for a zero among its
// bytes or'ed each with the byte after it.
size_t SkipBlocksWithoutPairSse2(const uint8_t* data, size_t k, size_t to) {
  for (; k + 65 <= to; k += 64) {
    __m128i least = _mm_set1_epi8(-1);
    for (unsigned part = 0; part < 4; ++part) {
      const uint8_t* const bytes = data + k + 16 * part;
      const __m128i both =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1)));
      least = _mm_min_epu8(least, both);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0) {
      return k;
    }
  }
  return k;
}
#endif

#if defined(QUADREL_AVX2_PAIR_SEARCH)
// The same, 32 bytes at a time.
__attribute__((target("avx2"))) size_t SkipBlocksWithoutPairAvx2(const uint8_t* data, size_t k,
                                                                 size_t to) {
  for (; k + 65 <= to; k += 64) {
    const uint8_t* const bytes = data + k;
    const __m256i low =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 1)));
    const __m256i high =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 33)));
    const __m256i least = _mm256_min_epu8(low, high);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) != 0) {
      return k;
    }
  }
  return k;
}
#endif

#if defined(__SSE2__)
size_t SkipBlocksWithoutPair(const uint8_t* data, size_t k, size_t to) {
#if defined(QUADREL_AVX2_PAIR_SEARCH)
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  if (avx2) {
    return SkipBlocksWithoutPairAvx2(data, k, to);
  }
#endif
  return SkipBlocksWithoutPairSse2(data, k, to);
}
#endif

// The first k in [from, to - 1) with data[k] and data[k + 1] both zero, or `to`. (SSE2 where the
// compiler offers it, AVX2 to pass over blocks where the processor has it: sixty-four pairs at a
// time, then sixteen; memchr for one zero byte would stop at every zero.)
size_t FindZeroPair(const uint8_t* data, size_t from, size_t to) {
  size_t k = from;
#if defined(__SSE2__)
  // Bit j: data[at + j] is zero, for 64 bytes.
  const auto zeros_at = [data](size_t at) {
    const __m128i zero = _mm_setzero_si128();
    uint64_t zeros = 0;
    for (unsigned part = 0; part < 4; ++part) {
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16 * part));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
      zeros |= uint64_t{mask} << (16 * part);
    }
    return zeros;
  };
  // Most blocks hold no pair, and the test for one costs less than finding its place.
  k = SkipBlocksWithoutPair(data, k, to);
  if (k + 65 <= to) {
    const uint64_t zeros = zeros_at(k);
    const uint64_t pairs = zeros & ((zeros >> 1) | (uint64_t{data[k + 64] == 0} << 63));
    return k + static_cast<size_t>(std::countr_zero(pairs));
  }
  // Bit j: the pair that starts at data[at + j].
  const auto pairs_at = [data](size_t at) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i first =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), zero);
    const __m128i second =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1)), zero);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(first, second)));
  };
  if (to >= from + 17) {
    for (; k + 17 <= to; k += 16) {
      if (const unsigned pairs = pairs_at(k); pairs != 0) {
        return k + static_cast<size_t>(std::countr_zero(pairs));
      }
    }
    // The rest in one last block that overlaps the one before (its pairs before k looked at).
    if (k + 1 < to) {
      const size_t last = to - 17;
      const unsigned pairs = pairs_at(last) & ~((1u << (k - last)) - 1u);
      return pairs != 0 ? last + static_cast<size_t>(std::countr_zero(pairs)) : to;
    }
    return to;
  }
#endif
  for (; k + 1 < to; ++k) {
    if (data[k] == 0 && data[k + 1] == 0) {
      return k;
    }
  }
  return to;
}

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
