// The search for two zero bytes in a row in a byte stream of NAL units: the first bytes of a start
// code, and rare anywhere else (within a unit two zeros stand only before an emulation-prevention
// byte), so that a scan can pass over everything between them in a few instructions a byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quadrel::nal {

// How far the search uses the processor's vector units.
enum class PairSearch : uint8_t {
  kWidest,  // the widest it has (AVX2 where it has it), chosen as the program runs
  kSse2,    // SSE2 alone, as on a processor without AVX2
};

// The first k in [from, to - 1) with data[k] and data[k + 1] both zero, or `to`. Every way gives
// the same answer.
size_t FindZeroPair(const uint8_t* data, size_t from, size_t to,
                    PairSearch way = PairSearch::kWidest);

}  // namespace quadrel::nal
