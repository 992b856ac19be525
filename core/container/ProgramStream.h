// The parts of a program stream's pack and packet headers that the walk needs: how long a pack
// header is, and where the payload of a video packet lies.
#pragma once

#include <cstdint>

#include "core/container/SystemCodes.h"
#include "core/io/ByteSource.h"

namespace quadrel {

inline constexpr uint32_t kPacketHeadBytes = 6;  // start code and the 16-bit packet length

// The size of the pack header at `position` (its start code included), from its version bits:
// 12 for an MPEG-1 pack ('0010' after the start code); 14 plus the stuffing length (the low three
// bits of byte 13) for an MPEG-2 pack ('01'); 14 for a pack showing neither, or one cut short by
// the end of the file.
uint32_t PackHeaderSize(ByteSource& source, uint64_t position);
// The same from the pack's first 14 bytes at hand.
uint32_t PackHeaderSize(const uint8_t* pack);

// File positions [begin, end) of a packet's payload. Empty when begin >= end.
struct PayloadRange {
  uint64_t begin = 0;
  uint64_t end = 0;
};

// The payload of the packet at `position` with packet length `length`, ending at the packet's
// end (position + 6 + length) or at the end of the file if that comes first.
// MPEG-2 syntax ('10' in the top bits of byte 6): the payload starts at offset 9 + byte 8
// (PES_header_data_length). MPEG-1 syntax: after the 0xFF stuffing bytes, an optional STD buffer
// field (2 bytes, top bits '01'), and a PTS (5 bytes, '0010'), a PTS and DTS (10 bytes, '0011')
// or the single byte 0x0F. A header that does not parse, or runs past the packet, gives an empty
// range: nothing of that packet is scanned.
PayloadRange VideoPayload(ByteSource& source, uint64_t position, uint32_t length);

}  // namespace quadrel
