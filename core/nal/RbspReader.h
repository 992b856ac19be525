// Reading the fields of a raw byte sequence payload (the NAL unit's bytes after its header,
// emulation-prevention bytes removed): fixed-width fields, most significant bit first, and the
// Exp-Golomb codes ue(v) and se(v). A read past the end, or a code longer than 32 bits, marks the
// reader failed; every read after that gives 0. Pure; one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quadrel::nal {

class RbspReader {
public:
  explicit RbspReader(std::span<const uint8_t> rbsp) : rbsp_(rbsp) {}

  // `count` bits (0-32) as an unsigned number.
  uint32_t Bits(int count);
  bool Flag() { return Bits(1) != 0; }
  // ue(v): 0 to 2^32 - 2.
  uint32_t Ue();
  // se(v): -(2^31 - 1) to 2^31 - 1.
  int32_t Se();

  // Bits read so far: the bit position of the next field.
  uint64_t position() const { return position_; }
  uint64_t bits_left() const { return rbsp_.size() * 8 - position_; }
  bool failed() const { return failed_; }

private:
  std::span<const uint8_t> rbsp_;
  uint64_t position_ = 0;
  bool failed_ = false;
};

}  // namespace quadrel::nal
