/*
 * Ue and Se are built on Bits, which moves one bit cursor from the high bit of each byte down, so
 * an overrun in any of them leaves a lasting failure that can be tested once after several reads.
 */
#include "core/nal/RbspReader.h"

namespace quadrel::nal {
namespace {

// An Exp-Golomb code of more leading zeros than this does not fit 32 bits.
constexpr int kMaxLeadingZeros = 31;

}  // namespace

uint32_t RbspReader::Bits(int count) {
  if (failed_ || count <= 0) {
    return 0;
  }
  if (static_cast<uint64_t>(count) > bits_left()) {
    failed_ = true;
    position_ = rbsp_.size() * 8;
    return 0;
  }
  uint64_t value = 0;
  for (int i = 0; i < count; ++i, ++position_) {
    const uint8_t byte = rbsp_[static_cast<size_t>(position_ / 8)];
    value = value << 1 | ((byte >> (7 - position_ % 8)) & 1u);
  }
  return static_cast<uint32_t>(value);
}

uint32_t RbspReader::Ue() {
  int leading_zeros = 0;
  for (;;) {
    const uint32_t bit = Bits(1);
    if (failed_) {
      return 0;
    }
    if (bit != 0) {
      break;
    }
    if (++leading_zeros > kMaxLeadingZeros) {
      failed_ = true;
      return 0;
    }
  }
  // For the bits 00101, two zeros and the one are consumed, then Bits(2) gives 1, so the value is
  // 3 + 1 = 4, which Se turns into -2.
  const uint64_t value = (uint64_t{1} << leading_zeros) - 1 + Bits(leading_zeros);
  return failed_ ? 0 : static_cast<uint32_t>(value);
}

int32_t RbspReader::Se() {
  const uint32_t code = Ue();
  // 1, 2, 3, 4 ... -> 1, -1, 2, -2 ...
  const auto magnitude = static_cast<int32_t>((code + 1) / 2);
  return (code & 1u) != 0 ? magnitude : -magnitude;
}

}  // namespace quadrel::nal
