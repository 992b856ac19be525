#include "core/container/TsPacket.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quadrel {
namespace {

constexpr std::array<uint32_t, 3> kPacketSizes = {kTsPacketBytes, kM2tsPacketBytes,
                                                  kTsParityPacketBytes};
// A sync run is judged over at most this many packets.
constexpr uint32_t kRunCap = 128;
// A file's first sync byte lies within this many bytes of its start.
constexpr size_t kDetectLeadBytes = 65536;
constexpr uint32_t kDetectPackets = 5;

constexpr uint32_t kPcrFieldBytes = 6;
constexpr uint8_t kPcrFlag = 0x10;
constexpr uint8_t kDiscontinuityFlag = 0x80;

constexpr uint32_t kPesPrefixBytes = 6;       // start code and the 16-bit packet length
constexpr uint32_t kMpeg2PesHeaderBytes = 9;  // and two flag bytes and the header data length

// Stream ids whose packets have no header fields after the length: program stream map,
// padding, private stream 2, ECM, EMM, DSM-CC, H.222.1 type E, program stream directory.
bool HasNoHeaderFields(uint8_t stream_id) {
  switch (stream_id) {
    case 0xBC:
    case 0xBE:
    case 0xBF:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF8:
    case 0xFF:
      return true;
    default:
      return false;
  }
}

// Among the positions with a sync byte in [first, first + spacing), the one whose run at
// `spacing` is longest, then whose packets' continuity counters agree most often; the earliest
// on a tie.
size_t BestCandidate(const uint8_t* data, size_t length, size_t first, uint32_t spacing) {
  // Packets of one PID whose counters follow each other (or repeat): few where the "packets" are
  // cut at the wrong place, nearly all at the right one.
  const auto agreements = [&](size_t start, uint32_t run) {
    std::array<int8_t, 8192> last{};
    last.fill(-1);
    uint32_t agree = 0;
    for (uint32_t k = 0; k < run; ++k) {
      const size_t at = start + size_t{k} * spacing;
      if (at + kTsHeaderBytes > length) {
        break;
      }
      const uint16_t pid = static_cast<uint16_t>((data[at + 1] & 0x1F) << 8 | data[at + 2]);
      const auto cc = static_cast<int8_t>(data[at + 3] & 0x0F);
      if ((data[at + 3] & 0x10) == 0) {
        continue;  // no payload: the counter does not move
      }
      if (last[pid] >= 0 && (cc == last[pid] || cc == ((last[pid] + 1) & 0x0F))) {
        ++agree;
      }
      last[pid] = cc;
    }
    return agree;
  };

  size_t best = first;
  uint32_t best_run = SyncRunLength(data, length, first, spacing, kRunCap);
  uint32_t best_agree = UINT32_MAX;  // computed only when a rival ties
  const size_t end = std::min(length, first + spacing);
  for (size_t q = first + 1; q < end; ++q) {
    if (data[q] != kTsSyncByte) {
      continue;
    }
    const uint32_t run = SyncRunLength(data, length, q, spacing, kRunCap);
    if (run < best_run) {
      continue;
    }
    if (run == best_run) {
      if (best_agree == UINT32_MAX) {
        best_agree = agreements(best, best_run);
      }
      const uint32_t agree = agreements(q, run);
      if (agree <= best_agree) {
        continue;
      }
      best_agree = agree;
    } else {
      best_agree = UINT32_MAX;
    }
    best = q;
    best_run = run;
  }
  return best;
}

// Whether the sync bytes from `position` on at `spacing` make a run: `needed` of them, or all
// that fit before the end when fewer do, but at least two.
bool IsSyncRun(const uint8_t* data, size_t length, size_t position, uint32_t spacing,
               uint32_t needed) {
  const size_t fit = (length - 1 - position) / spacing + 1;
  const auto required = static_cast<uint32_t>(std::min<size_t>(needed, fit));
  return required >= 2 && SyncRunLength(data, length, position, spacing, required) == required;
}

const uint8_t* NextSyncByte(const uint8_t* data, size_t from, size_t to) {
  if (from >= to) {
    return nullptr;
  }
  return static_cast<const uint8_t*>(std::memchr(data + from, kTsSyncByte, to - from));
}

}  // namespace

uint32_t SyncRunLength(const uint8_t* data, size_t length, size_t position, uint32_t spacing,
                       uint32_t cap) {
  uint32_t run = 0;
  for (size_t at = position; run < cap && at < length && data[at] == kTsSyncByte; at += spacing) {
    ++run;
  }
  return run;
}

std::optional<TsLayout> FindSyncRun(const uint8_t* data, size_t length, size_t from, size_t to,
                                    uint32_t needed, uint32_t spacing) {
  to = std::min(to, length);
  for (const uint8_t* hit = NextSyncByte(data, from, to); hit != nullptr;
       hit = NextSyncByte(data, static_cast<size_t>(hit - data) + 1, to)) {
    const auto position = static_cast<size_t>(hit - data);
    for (const uint32_t size : kPacketSizes) {
      if ((spacing == 0 || size == spacing) && IsSyncRun(data, length, position, size, needed)) {
        return TsLayout{size, BestCandidate(data, length, position, size)};
      }
    }
  }
  return std::nullopt;
}

std::optional<TsLayout> DetectTransportStream(const uint8_t* data, size_t length) {
  return FindSyncRun(data, std::min(length, kTsDetectBytes), 0, kDetectLeadBytes, kDetectPackets);
}

TsPacketHeader ParseTsPacketHeader(const uint8_t* packet, size_t available) {
  TsPacketHeader h;
  if (available < kTsHeaderBytes || packet[0] != kTsSyncByte) {
    return h;
  }
  available = std::min<size_t>(available, kTsPacketBytes);
  h.transport_error = (packet[1] & 0x80) != 0;
  h.payload_unit_start = (packet[1] & 0x40) != 0;
  h.pid = static_cast<uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
  h.scrambling = static_cast<uint8_t>(packet[3] >> 6);
  h.adaptation_field_control = static_cast<uint8_t>((packet[3] >> 4) & 0x3);
  h.continuity_counter = static_cast<uint8_t>(packet[3] & 0x0F);

  uint32_t offset = kTsHeaderBytes;
  if (h.has_adaptation_field()) {
    if (available <= kTsHeaderBytes) {
      return h;
    }
    const uint32_t field_length = packet[kTsHeaderBytes];
    offset = kTsHeaderBytes + 1 + field_length;
    if (offset > available) {
      return h;  // runs past the packet, or past the end of the file
    }
    if (field_length > 0) {
      const uint8_t flags = packet[kTsHeaderBytes + 1];
      h.discontinuity = (flags & kDiscontinuityFlag) != 0;
      if ((flags & kPcrFlag) != 0 && field_length >= 1 + kPcrFieldBytes) {
        h.pcr = DecodePcr(packet + kTsHeaderBytes + 2);
      }
    }
  }
  h.payload_offset = h.has_payload() ? offset : kTsPacketBytes;
  h.valid = true;
  return h;
}

uint64_t DecodePcr(const uint8_t* b) {
  const uint64_t base = uint64_t{b[0]} << 25 | uint64_t{b[1]} << 17 | uint64_t{b[2]} << 9 |
                        uint64_t{b[3]} << 1 | uint64_t{b[4]} >> 7;
  const uint64_t extension = uint64_t{b[4] & 0x01u} << 8 | b[5];
  return base * 300 + extension;
}

uint64_t PcrDistance(uint64_t first, uint64_t last) {
  return last >= first ? last - first : kPcrModulus - first + last;
}

PesHeaderLength MeasurePesHeader(const uint8_t* bytes, size_t available, uint32_t max_length) {
  using Status = PesHeaderLength::Status;
  PesHeaderLength r;
  static constexpr uint8_t kPrefix[3] = {0x00, 0x00, 0x01};
  if (std::memcmp(bytes, kPrefix, std::min<size_t>(available, 3)) != 0) {
    r.status = Status::kInvalid;
    return r;
  }
  if (available < kPesPrefixBytes) {
    return r;
  }
  r.stream_id = bytes[3];
  r.packet_length = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  // Offsets from the header's first byte; -1 past the bytes at hand.
  const auto at = [&](size_t offset) { return offset < available ? int{bytes[offset]} : -1; };

  uint32_t length = kPesPrefixBytes;
  if (!HasNoHeaderFields(r.stream_id)) {
    int byte = at(kPesPrefixBytes);
    if (byte < 0) {
      return r;
    }
    if ((byte & 0xC0) == 0x80) {
      r.scrambled = (byte & 0x30) != 0;
      const int header_data_length = at(kMpeg2PesHeaderBytes - 1);
      if (header_data_length < 0) {
        return r;
      }
      length = kMpeg2PesHeaderBytes + static_cast<uint32_t>(header_data_length);
    } else {
      while (byte == 0xFF && length < max_length) {  // stuffing
        byte = at(++length);
      }
      if (byte >= 0 && (byte & 0xC0) == 0x40) {  // STD buffer scale and size
        length += 2;
        byte = at(length);
      }
      if (byte < 0) {
        if (length < max_length) {
          return r;
        }
        r.status = Status::kInvalid;
        return r;
      }
      if ((byte & 0xF0) == 0x20) {
        length += 5;  // PTS
      } else if ((byte & 0xF0) == 0x30) {
        length += 10;  // PTS and DTS
      } else if (byte == 0x0F) {
        length += 1;  // neither
      } else {
        r.status = Status::kInvalid;
        return r;
      }
    }
  }
  if (length > max_length ||
      (r.packet_length != 0 && length > kPesPrefixBytes + uint32_t{r.packet_length})) {
    r.status = Status::kInvalid;
    return r;
  }
  r.status = Status::kComplete;
  r.length = length;
  return r;
}

uint32_t Crc32Mpeg(const uint8_t* bytes, size_t length) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int bit = 0; bit < 8; ++bit) {
        c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
      }
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    crc = (crc << 8) ^ table[((crc >> 24) ^ bytes[i]) & 0xFF];
  }
  return crc;
}

}  // namespace quadrel
