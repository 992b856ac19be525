// The search for two zeros in a row gives the first pair's place, the same whichever of the
// processor's vector units it uses, at every offset and length (blocks of 64 and 16 bytes and
// their borders, the rest byte by byte).
#include "core/nal/ZeroPairs.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quadrel::nal {
namespace {

size_t FirstPair(const std::vector<uint8_t>& data, size_t from, size_t to) {
  for (size_t k = from; k + 1 < to; ++k) {
    if (data[k] == 0 && data[k + 1] == 0) {
      return k;
    }
  }
  return to;
}

void ExpectEveryWayFinds(const std::vector<uint8_t>& data, size_t from, size_t to) {
  const size_t expected = FirstPair(data, from, to);
  for (const PairSearch way : {PairSearch::kWidest, PairSearch::kSse2}) {
    ASSERT_EQ(FindZeroPair(data.data(), from, to, way), expected)
        << "from " << from << " to " << to << (way == PairSearch::kSse2 ? " (SSE2)" : "");
  }
}

TEST(ZeroPairs, EveryWayFindsTheFirstPair) {
  // One pair among bytes that are never zero, at every offset across four blocks.
  for (size_t at = 0; at + 1 < 300; ++at) {
    std::vector<uint8_t> data(300, 0x47);
    data[at] = data[at + 1] = 0;
    for (const size_t from : {size_t{0}, size_t{1}, at > 5 ? at - 5 : 0, at, at + 1}) {
      ExpectEveryWayFinds(data, from, data.size());
      ExpectEveryWayFinds(data, from, at + 1);  // the pair's second byte left out
      ExpectEveryWayFinds(data, from, at + 2);
    }
  }
  // Zeros at random, from many of them to few (lone ones stand between the pairs), over every
  // stretch of a few lengths.
  std::mt19937 random(36);
  for (const unsigned one_in : {3u, 12u, 150u}) {
    for (int round = 0; round < 6; ++round) {
      std::vector<uint8_t> data(600);
      for (uint8_t& byte : data) {
        byte = random() % one_in == 0 ? 0 : static_cast<uint8_t>(1 + random() % 255);
      }
      for (size_t from = 0; from < 130; from += 1 + random() % 3) {
        for (size_t to = from; to <= data.size(); to += 1 + random() % 9) {
          ExpectEveryWayFinds(data, from, to);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quadrel::nal
