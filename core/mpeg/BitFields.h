// Field decoders for the MPEG video sequence header and the program-stream pack header.
//
// The decoders read a field from the top of a scratch copy, then shift the copy left past it.
// The primitives are exact about their edges (lost high bits, status values); all are pure.
#pragma once

#include <cstdint>

namespace quadrel {

// The decoded start of a sequence header (the 8 bytes after 00 00 01 B3).
struct SequenceHeaderFields {
  int32_t horizontal_size = 0;           // 12-bit horizontal_size_value
  int32_t vertical_size = 0;             // 12-bit vertical_size_value
  uint8_t aspect_ratio_information = 0;  // 4-bit aspect code
  uint8_t frame_rate_code = 0;           // 4-bit frame-rate code
  int32_t bit_rate_value = 0;            // 18 bits, units of 400 bit/s
  int32_t vbv_buffer_bytes = 0;          // vbv_buffer_size_value * 2048
};

// The decoded start of a pack header (the 5 bytes after 00 00 01 BA).
struct PackHeaderFields {
  int32_t pack_version = 0;  // 1 MPEG-1, 2 MPEG-2, 0 neither
  uint32_t scr = 0;          // low 32 bits of the 33-bit clock reference (90 kHz); 1 for version 0
};

// A mask with the top n bits set: 1 -> 0x80, 4 -> 0xF0, 8 and more -> 0xFF, 0 and less -> 0.
uint8_t TopBitsMask(int32_t n);

// Shifts `buffer` left by `bits` in place, zero-filling from the right. Status: 0 shifted, 1 bit
// count 0, 2 buffer shorter than 2 bytes (tested first); 1 and 2 leave the buffer unchanged.
// The caller keeps `bits` below 8 * length.
int ShiftBufferLeft(uint8_t* buffer, uint32_t length, uint32_t bits);

// The top n bits of the first byte, n 1-8.
uint32_t PeekBits8(const uint8_t* bytes, int32_t n);
// 8 + (n mod 8) bits of the first two bytes; meant for n 9-15.
uint32_t PeekBits16(const uint8_t* bytes, int32_t n);
// The top n bits (1-31) of the first n / 8 + 1 bytes; byte n / 8 is read even when n mod 8 is 0.
uint32_t PeekBits32(const uint8_t* bytes, int32_t n);

// Four bytes, the first most significant.
uint32_t ReadU32BE(const uint8_t* bytes);

// Decodes the 8 bytes that follow 00 00 01 B3. Status 0 (1 only if a shift failed, which cannot
// happen with these counts).
int DecodeSequenceHeader(const uint8_t* bytes, SequenceHeaderFields& fields);

// Decodes the 5 bytes that follow 00 00 01 BA.
PackHeaderFields DecodePackHeader(const uint8_t* bytes);

}  // namespace quadrel
