#include "core/container/ProgramStream.h"

#include <algorithm>

namespace quadrel {
namespace {

constexpr uint32_t kMpeg1PackBytes = 12;
constexpr uint32_t kMpeg2PackBytes = 14;  // without stuffing
constexpr uint32_t kMpeg2PackStuffingOffset = 13;
constexpr uint32_t kMpeg2HeaderBytes = 9;  // start code, length, two flag bytes, header length

}  // namespace

uint32_t PackHeaderSize(const uint8_t* pack) {
  if ((pack[kStartCodeBytes] & 0xF0) == 0x20) {
    return kMpeg1PackBytes;
  }
  if ((pack[kStartCodeBytes] & 0xC0) == 0x40) {
    return kMpeg2PackBytes + (pack[kMpeg2PackStuffingOffset] & 0x07u);
  }
  return kMpeg2PackBytes;
}

uint32_t PackHeaderSize(ByteSource& source, uint64_t position) {
  if (const uint8_t* pack = source.Held(position, kMpeg2PackBytes)) {
    return PackHeaderSize(pack);
  }
  const int first = source.ByteAt(position + kStartCodeBytes);
  if (first < 0) {
    return kMpeg2PackBytes;
  }
  if ((first & 0xF0) == 0x20) {
    return kMpeg1PackBytes;
  }
  if ((first & 0xC0) == 0x40) {
    const int stuffing = source.ByteAt(position + kMpeg2PackStuffingOffset);
    return kMpeg2PackBytes + (stuffing < 0 ? 0u : static_cast<uint32_t>(stuffing & 0x07));
  }
  return kMpeg2PackBytes;
}

PayloadRange VideoPayload(ByteSource& source, uint64_t position, uint32_t length) {
  const uint64_t packet_end = position + kPacketHeadBytes + length;
  const uint64_t end = std::min(packet_end, source.size());
  // Offsets from the packet's first byte; a byte outside the packet or the file reads as -1.
  const auto at = [&](uint64_t offset) {
    return position + offset < end ? source.ByteAt(position + offset) : -1;
  };
  // The usual packet: MPEG-2 syntax, its header in the stretch the source holds.
  const uint8_t* head = source.Held(position, kMpeg2HeaderBytes);
  if (head != nullptr && position + kMpeg2HeaderBytes <= end &&
      (head[kPacketHeadBytes] & 0xC0) == 0x80) {
    const uint64_t begin = position + kMpeg2HeaderBytes + head[kMpeg2HeaderBytes - 1];
    return begin < end ? PayloadRange{begin, end} : PayloadRange{};
  }

  uint64_t offset = kPacketHeadBytes;
  int byte = at(offset);
  if (byte < 0) {
    return {};
  }
  if ((byte & 0xC0) == 0x80) {
    const int header_length = at(kMpeg2HeaderBytes - 1);
    if (header_length < 0) {
      return {};
    }
    offset = kMpeg2HeaderBytes + static_cast<uint64_t>(header_length);
  } else {
    while (byte == 0xFF) {  // stuffing
      byte = at(++offset);
    }
    if (byte >= 0 && (byte & 0xC0) == 0x40) {  // STD buffer scale and size
      offset += 2;
      byte = at(offset);
    }
    if (byte < 0) {
      return {};
    }
    if ((byte & 0xF0) == 0x20) {
      offset += 5;  // PTS
    } else if ((byte & 0xF0) == 0x30) {
      offset += 10;  // PTS and DTS
    } else if (byte == 0x0F) {
      offset += 1;  // neither
    } else {
      return {};
    }
  }
  const uint64_t begin = position + offset;
  return begin < end ? PayloadRange{begin, end} : PayloadRange{};
}

}  // namespace quadrel
