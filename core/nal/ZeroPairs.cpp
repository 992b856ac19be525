#include "core/nal/ZeroPairs.h"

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
size_t SkipBlocksWithoutPair(const uint8_t* data, size_t k, size_t to, PairSearch way) {
#if defined(QUADREL_AVX2_PAIR_SEARCH)
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  if (avx2 && way == PairSearch::kWidest) {
    return SkipBlocksWithoutPairAvx2(data, k, to);
  }
#else
  (void)way;
#endif
  return SkipBlocksWithoutPairSse2(data, k, to);
}
#endif

}  // namespace

// SSE2 where the compiler offers it, AVX2 to pass over blocks where the processor has it:
// sixty-four pairs at a time, then sixteen. (memchr for one zero byte would stop at every zero.)
size_t FindZeroPair(const uint8_t* data, size_t from, size_t to, PairSearch way) {
  size_t k = from;
#if !defined(__SSE2__)
  (void)way;
#else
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
  k = SkipBlocksWithoutPair(data, k, to, way);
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

}  // namespace quadrel::nal
