#include "core/nal/RbspReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace quadrel::nal {
namespace {

TEST(RbspReader, ReadsFixedFieldsAndExpGolombCodes) {
  // 1 010 011 00100 00101 0001000 1 1100 then 31 zeros and a one, then 3 bits to spare:
  // ue 0, ue 1, ue 2, ue 3, se -2, ue 7, a flag, 4 bits, 32 bits.
  const std::vector<uint8_t> bytes = {0xA6, 0x42, 0x88, 0xE0, 0x00, 0x00, 0x00, 0x08};
  RbspReader reader(bytes);
  EXPECT_EQ(reader.Ue(), 0u);
  EXPECT_EQ(reader.Ue(), 1u);
  EXPECT_EQ(reader.Ue(), 2u);
  EXPECT_EQ(reader.Ue(), 3u);
  EXPECT_EQ(reader.Se(), -2);
  EXPECT_EQ(reader.position(), 17u);
  EXPECT_EQ(reader.Ue(), 7u);
  EXPECT_TRUE(reader.Flag());
  EXPECT_EQ(reader.Bits(4), 0xCu);
  EXPECT_EQ(reader.Bits(32), 1u);
  EXPECT_FALSE(reader.failed());
  EXPECT_EQ(reader.bits_left(), 3u);
}

TEST(RbspReader, SignedCodesAlternate) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t value;
  };
  const Case cases[] = {
      {{0x80}, 0},   // 1
      {{0x40}, 1},   // 010
      {{0x60}, -1},  // 011
      {{0x20}, 2},   // 00100
      {{0x28}, -2},  // 00101
      {{0x10}, 4},   // 0001000: code 7
  };
  for (const Case& c : cases) {
    RbspReader reader(c.bytes);
    EXPECT_EQ(reader.Se(), c.value);
    EXPECT_FALSE(reader.failed());
  }
}

// A read past the end fails the reader; so does a code of 32 leading zeros (it would not fit).
// Every read after a failure gives 0.
TEST(RbspReader, FailsPastTheEndAndOnOverlongCodes) {
  const std::vector<uint8_t> one = {0xFF};
  RbspReader past(one);
  EXPECT_EQ(past.Bits(4), 0xFu);
  EXPECT_EQ(past.Bits(5), 0u);
  EXPECT_TRUE(past.failed());
  EXPECT_EQ(past.Bits(1), 0u);

  const std::vector<uint8_t> unfinished = {0x00, 0x01};  // 15 zeros, 1, and nothing after it
  RbspReader short_code(unfinished);
  EXPECT_EQ(short_code.Ue(), 0u);
  EXPECT_TRUE(short_code.failed());

  // 31 zeros, 1, 31 ones: 2^32 - 2, the largest code that fits.
  const std::vector<uint8_t> largest = {0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFE};
  RbspReader fits(largest);
  EXPECT_EQ(fits.Ue(), 0xFFFFFFFEu);
  EXPECT_FALSE(fits.failed());

  const std::vector<uint8_t> zeros(8, 0x00);
  RbspReader overlong(zeros);
  EXPECT_EQ(overlong.Ue(), 0u);
  EXPECT_TRUE(overlong.failed());
}

}  // namespace
}  // namespace quadrel::nal
