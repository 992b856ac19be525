/*
 * Checks the bit-level helpers for MPEG headers against values worked out by hand. The small ones
 * come first: a mask of leading bits, a shift of a whole buffer, and reads of leading bits from
 * big-endian bytes. The sequence and pack header decoders follow, whose fields cross byte
 * boundaries. Each test is a table of inputs and expected results and shares no state with the
 * others.
 */
#include "core/mpeg/BitFields.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/mpeg/StartCodes.h"

namespace quadrel {
namespace {

TEST(BitFields, TopBitsMask) {
  // Counts outside 0 to 8 are clamped: -1 gives an empty mask and 20 a full one.
  const std::pair<int32_t, uint8_t> cases[] = {{-1, 0x00}, {0, 0x00}, {1, 0x80}, {2, 0xC0},
                                               {4, 0xF0},  {7, 0xFE}, {8, 0xFF}, {20, 0xFF}};
  for (auto [n, mask] : cases) {
    EXPECT_EQ(TopBitsMask(n), mask) << n;
  }
}

TEST(BitFields, ShiftBufferLeft) {
  struct Case {
    std::vector<uint8_t> in;
    uint32_t bits;
    int status;
    std::vector<uint8_t> out;
  };
  // Bits move towards the first byte and zeros enter at the end: 12 34 56 shifted by 12 becomes 45
  // 60 00. Status 2 marks the one-byte buffer.
  const Case cases[] = {
      {{0x12, 0x34, 0x56}, 4, 0, {0x23, 0x45, 0x60}},
      {{0x12, 0x34, 0x56}, 8, 0, {0x34, 0x56, 0x00}},
      {{0x12, 0x34, 0x56}, 12, 0, {0x45, 0x60, 0x00}},
      {{0x12, 0x34, 0x56}, 16, 0, {0x56, 0x00, 0x00}},
      {{0x12, 0x34, 0x56}, 0, 1, {0x12, 0x34, 0x56}},  // count 0: nothing done
      {{0xAB}, 0, 2, {0xAB}},                          // short buffer is tested first
      {{0xAB}, 3, 2, {0xAB}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer = c.in;
    EXPECT_EQ(ShiftBufferLeft(buffer.data(), static_cast<uint32_t>(buffer.size()), c.bits),
              c.status);
    // Compared for every status, so a refused shift must also leave the bytes untouched.
    EXPECT_EQ(buffer, c.out) << c.bits;
  }
}

TEST(BitFields, Peeks) {
  const uint8_t abcd[] = {0xAB, 0xCD};
  EXPECT_EQ(PeekBits16(abcd, 12), 0xABCu);
  EXPECT_EQ(PeekBits8(abcd, 4), 0xAu);
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
  // The top 18 of 32 bits, right-aligned: 0x12345678 >> 14 is 0x48D1.
  EXPECT_EQ(PeekBits32(bytes, 18), 0x48D1u);
  EXPECT_EQ(PeekBits32(bytes, 24), 0x123456u);
  EXPECT_EQ(ReadU32BE(bytes), 0x12345678u);
  const uint8_t start[] = {0x00, 0x00, 0x01, 0xB3};
  EXPECT_EQ(ReadU32BE(start), StartCode(kSequenceHeaderCode));
}

TEST(BitFields, DecodeSequenceHeader) {
  struct Case {
    uint8_t bytes[8];
    int32_t width, height;
    uint8_t aspect, rate;
    int32_t bit_rate, vbv;
  };
  // In the second row the bit rate is 02 D0 and the top two bits of 20: 720 * 4 = 2880.
  const Case cases[] = {
      // 2D0 1E0 | 2 4 | 0E A6 2 | 1 | 00 0111 0000 0 = 15000 kbit units, 112 * 2048
      {{0x2D, 0x01, 0xE0, 0x24, 0x0E, 0xA6, 0x23, 0x80}, 720, 480, 2, 4, 15000, 229376},
      {{0x16, 0x01, 0x20, 0x83, 0x02, 0xD0, 0x20, 0xA0}, 352, 288, 8, 3, 2880, 40960},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 4095, 4095, 15, 15, 262143, 1023 * 2048},
  };
  for (const Case& c : cases) {
    SequenceHeaderFields f;
    EXPECT_EQ(DecodeSequenceHeader(c.bytes, f), 0);
    EXPECT_EQ(f.horizontal_size, c.width);
    EXPECT_EQ(f.vertical_size, c.height);
    EXPECT_EQ(f.aspect_ratio_information, c.aspect);
    EXPECT_EQ(f.frame_rate_code, c.rate);
    EXPECT_EQ(f.bit_rate_value, c.bit_rate);
    EXPECT_EQ(f.vbv_buffer_bytes, c.vbv);
  }
}

TEST(BitFields, DecodePackHeader) {
  struct Case {
    uint8_t bytes[5];
    int32_t version;
    uint32_t scr;
  };
  // Leading bits 01 give version 2 and 0010 version 1; the last two rows match neither and yield
  // version 0 with a clock of 1. Marker bits split the clock, so both 90000 rows carry 2 and 24464
  // in its lower 15-bit parts: 2 * 32768 + 24464.
  const Case cases[] = {
      {{0x44, 0x00, 0x04, 0x00, 0x04}, 2, 0},           {{0x44, 0x00, 0x16, 0xFC, 0x84}, 2, 90000},
      {{0x21, 0x00, 0x01, 0x00, 0x01}, 1, 0},           {{0x21, 0x00, 0x05, 0xBF, 0x21}, 1, 90000},
      {{0x7F, 0xFF, 0xFF, 0xFF, 0xFC}, 2, 4294967295u},  // clock bit 32 falls off
      {{0x00, 0x12, 0x34, 0x56, 0x78}, 0, 1},           {{0x80, 0x12, 0x34, 0x56, 0x78}, 0, 1},
  };
  for (const Case& c : cases) {
    const PackHeaderFields f = DecodePackHeader(c.bytes);
    EXPECT_EQ(f.pack_version, c.version);
    EXPECT_EQ(f.scr, c.scr);
  }
}

}  // namespace
}  // namespace quadrel
