/*
 * Decodes the packed fields that follow two MPEG start codes. Each decoder works on its own
 * scratch copy, so the caller's bytes stay as they are. A peek does not advance: the shift after
 * it must match the width just read, or every later field is taken from the wrong bits.
 */
#include "core/mpeg/BitFields.h"

#include <cstring>

namespace quadrel {

uint8_t TopBitsMask(int32_t n) {
  uint8_t mask = 0;
  for (int32_t i = 0; i < n && i < 8; ++i) {
    // Each pass slides the mask down and sets the top bit again: n = 3 goes 0x80, 0xC0, 0xE0.
    mask = static_cast<uint8_t>((mask >> 1) | 0x80);
  }
  return mask;
}

int ShiftBufferLeft(uint8_t* buffer, uint32_t length, uint32_t bits) {
  if (length < 2) {
    return 2;
  }
  if (bits == 0) {
    return 1;
  }
  // Whole bytes move first, so the bit loop needs to borrow only from the next byte. Shifting 12
  // 34 56 (hex) by 12 gives 34 56 00, then 45 60 00.
  const uint32_t whole_bytes = bits / 8;
  if (whole_bytes > 0) {
    const uint32_t kept = whole_bytes < length ? length - whole_bytes : 0;
    std::memmove(buffer, buffer + whole_bytes, kept);
    std::memset(buffer + kept, 0, length - kept);
  }
  const uint32_t r = bits % 8;
  if (r != 0) {
    // Runs upwards so that buffer[i + 1] is still unshifted when its top bits are borrowed.
    for (uint32_t i = 0; i < length; ++i) {
      const uint32_t next = i + 1 < length ? buffer[i + 1] : 0u;
      buffer[i] = static_cast<uint8_t>((static_cast<uint32_t>(buffer[i]) << r) | (next >> (8 - r)));
    }
  }
  return 0;
}

uint32_t PeekBits8(const uint8_t* bytes, int32_t n) {
  return static_cast<uint32_t>(bytes[0] & TopBitsMask(n)) >> (8 - n);
}

uint32_t PeekBits16(const uint8_t* bytes, int32_t n) {
  const int32_t r = n % 8;
  // For n = 12, bytes 2D 01 become 0x2D00 after masking, and the shift by 4 gives 0x2D0, or 720.
  // With n = 16, r is 0 and only the first byte comes back.
  const uint32_t value = static_cast<uint32_t>(bytes[0]) * 256u + (bytes[1] & TopBitsMask(r));
  return value >> (8 - r);
}

uint32_t PeekBits32(const uint8_t* bytes, int32_t n) {
  const int32_t q = n / 8;
  const int32_t r = n % 8;
  uint32_t value = 0;
  for (int32_t i = 0; i < q; ++i) {
    value = value * 256u + bytes[i];
  }
  // For n = 18 this makes 24 bits, of which the shift drops 6. When r is 0 the mask clears the
  // extra byte and the shift by 8 removes it. An n of 32 would take in five bytes and lose the
  // first.
  value = value * 256u + (bytes[q] & TopBitsMask(r));
  return value >> (8 - r);
}

uint32_t ReadU32BE(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

int DecodeSequenceHeader(const uint8_t* bytes, SequenceHeaderFields& fields) {
  uint8_t scratch[8];
  std::memcpy(scratch, bytes, sizeof scratch);
  auto shift = [&scratch](uint32_t bits) { return ShiftBufferLeft(scratch, sizeof scratch, bits); };

  fields.horizontal_size = static_cast<int32_t>(PeekBits16(scratch, 12));
  if (shift(12) != 0)
    return 1;
  fields.vertical_size = static_cast<int32_t>(PeekBits16(scratch, 12));
  if (shift(12) != 0)
    return 1;
  fields.aspect_ratio_information = static_cast<uint8_t>(PeekBits8(scratch, 4));
  if (shift(4) != 0)
    return 1;
  fields.frame_rate_code = static_cast<uint8_t>(PeekBits8(scratch, 4));
  if (shift(4) != 0)
    return 1;
  fields.bit_rate_value = static_cast<int32_t>(PeekBits32(scratch, 18));
  if (shift(18) != 0)
    return 1;
  if (shift(1) != 0)
    return 1;  // marker bit, not tested
  fields.vbv_buffer_bytes = static_cast<int32_t>(PeekBits16(scratch, 10)) * 2048;
  return 0;
}

PackHeaderFields DecodePackHeader(const uint8_t* bytes) {
  PackHeaderFields fields;
  uint32_t prefix_bits = 0;
  if ((bytes[0] & 0xC0) == 0x40) {  // '01': MPEG-2
    fields.pack_version = 2;
    prefix_bits = 2;
  } else if ((bytes[0] & 0xF0) == 0x20) {  // '0010': MPEG-1
    fields.pack_version = 1;
    prefix_bits = 4;
  }
  uint8_t scratch[5];
  std::memcpy(scratch, bytes, sizeof scratch);
  // An unknown prefix leaves prefix_bits at 0, for which the shift returns 1; that status is what
  // leads version 0 to the early return.
  if (ShiftBufferLeft(scratch, sizeof scratch, prefix_bits) != 0) {
    fields.scr = 1;
    return fields;
  }
  // Clock bits 32..30, marker, 29..15, marker, 14..0. Bit 32 falls off the 32-bit result.
  const uint32_t a = PeekBits8(scratch, 3);
  ShiftBufferLeft(scratch, sizeof scratch, 3);
  ShiftBufferLeft(scratch, sizeof scratch, 1);
  const uint32_t b = PeekBits16(scratch, 15);
  ShiftBufferLeft(scratch, sizeof scratch, 15);
  ShiftBufferLeft(scratch, sizeof scratch, 1);
  const uint32_t c = PeekBits16(scratch, 15);
  fields.scr = (a << 30) + (b << 15) + c;
  return fields;
}

}  // namespace quadrel
