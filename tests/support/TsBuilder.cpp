/*
 * Appends packets to one growing byte buffer; Packet() is the single place where a packet's
 * header, padding and continuity counter are made. Pat(), Pmt() and Pes() build a section or PES
 * packet with the free functions and hand it to Packet(), so they share its per-PID counters and
 * arrival stamp. Raw() and Patch() go around it and change bytes alone. The recorded payload and
 * ES positions describe the latest packet or Pes() call, so a test must read them before it builds
 * on.
 */
#include "tests/support/TsBuilder.h"

#include <stdexcept>

#include "core/container/TsPacket.h"

namespace quadrel::test {
namespace {

constexpr size_t kPacketBytes = 188;
constexpr size_t kHeaderBytes = 4;

void Append(Bytes& to, const Bytes& from) {
  // Room made first: GCC 12 at -O3 otherwise warns of an insert past bounds it never crosses.
  to.reserve(to.size() + from.size());
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

Bytes PesHeader(uint8_t stream_id, size_t payload_size, PacketSyntax syntax, bool unbounded) {
  Bytes header = PacketHeader(stream_id, payload_size, syntax);
  // Bytes 4 and 5 follow the start code and stream id. Zero there leaves the end open: the PES
  // packet runs until the next unit start on its PID.
  if (unbounded) {
    header[4] = 0x00;
    header[5] = 0x00;
  }
  return header;
}

Bytes Section(uint8_t table_id, uint16_t extension, uint8_t version, const Bytes& body) {
  // A body of 4 bytes gives 13, written as B0 0D. The three bytes up to and including the length
  // field are not counted.
  const size_t length = 5 + body.size() + 4;  // after the length field: 5 head bytes, CRC
  Bytes s = {table_id,
             static_cast<uint8_t>(0xB0 | (length >> 8)),  // syntax 1, '0', reserved '11'
             static_cast<uint8_t>(length & 0xFF),
             static_cast<uint8_t>(extension >> 8),
             static_cast<uint8_t>(extension & 0xFF),
             static_cast<uint8_t>(0xC1 | (version & 0x1F) << 1),  // reserved, version, current
             0x00,
             0x00};
  Append(s, body);
  // The CRC covers everything from the table id through the body, so it is taken before its own
  // four bytes are appended, high byte first.
  const uint32_t crc = Crc32Mpeg(s.data(), s.size());
  Append(s, {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
             static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
  return s;
}

Bytes PcrField(uint64_t ticks) {
  // The base counts at 90 kHz and the extension holds the remaining 0 to 299 ticks. One second,
  // 27000000 ticks, gives base 90000 and extension 0: 00 00 AF C8 7E 00.
  const uint64_t base = ticks / 300;
  const uint64_t extension = ticks % 300;
  // base 33 | reserved 6 (all ones) | extension 9
  return {static_cast<uint8_t>(base >> 25),
          static_cast<uint8_t>(base >> 17),
          static_cast<uint8_t>(base >> 9),
          static_cast<uint8_t>(base >> 1),
          static_cast<uint8_t>((base & 1) << 7 | 0x7E | extension >> 8),
          static_cast<uint8_t>(extension & 0xFF)};
}

TsBuilder::TsBuilder(TsFormat format) : format_(format) {}

uint32_t TsBuilder::packet_size() const {
  switch (format_) {
    case TsFormat::kTs188:
      return 188;
    case TsFormat::kM2ts192:
      return 192;
    case TsFormat::kTs204:
      return 204;
  }
  return 188;
}

TsBuilder& TsBuilder::Packet(uint16_t pid, const Bytes& payload, const TsPacketOptions& o) {
  Bytes field;  // the adaptation field's bytes after its length byte
  if (o.discontinuity || o.pcr || o.adaptation_bytes > 0) {
    field.push_back(static_cast<uint8_t>((o.discontinuity ? 0x80 : 0) | (o.pcr ? 0x10 : 0)));
    if (o.pcr) {
      Append(field, PcrField(*o.pcr));
    }
    field.insert(field.end(), o.adaptation_bytes, 0xFF);
  }
  const bool has_payload = !o.no_payload;
  // An adaptation field costs its length byte too: with a PCR alone it holds 7 bytes, so 184 - 8 =
  // 176 remain for the payload.
  const size_t room = kPacketBytes - kHeaderBytes - (field.empty() ? 0 : 1 + field.size());
  if (!has_payload && !payload.empty()) {
    throw std::length_error("payload in a packet without one");
  }
  // Both length checks come before any change to the buffer or the counters, so a call that throws
  // leaves the builder as it was.
  if (payload.size() > room) {
    throw std::length_error("payload does not fit the packet");
  }
  const bool needs_field = !field.empty() || payload.size() < room || !has_payload;
  if (needs_field) {
    // Pad to a whole packet: a 1-byte field holds only its length, a longer one its flags.
    const size_t missing = kPacketBytes - kHeaderBytes - payload.size() - field.size();
    // Without this flags byte the first stuffing byte, 0xFF, would be read as flags that are all
    // set. A payload of 183 bytes leaves one byte, the length 0; one of 100 gives length 83: flags
    // 00 and 82 stuffing bytes.
    if (field.empty() && missing >= 2) {
      field.push_back(0x00);
    }
    const size_t field_length = kPacketBytes - kHeaderBytes - payload.size() - 1;
    field.resize(field_length, 0xFF);
  }

  uint8_t counter = counters_.count(pid) != 0 ? counters_[pid] : 0;
  // A forced counter also moves the series: after 5 the PID goes on with 6, after 15 with 0. It is
  // written unmasked, so it must be 0 to 15.
  if (o.counter) {
    counter = *o.counter;
  }
  const uint8_t control = static_cast<uint8_t>((needs_field ? 0x2 : 0) | (has_payload ? 0x1 : 0));
  counters_[pid] = static_cast<uint8_t>((counter + (has_payload ? 1 : 0)) & 0x0F);

  // The arrival time has 30 bits; the two bits above it are written as zero. The stamp grows by a
  // fixed step per packet, whatever the PID.
  if (format_ == TsFormat::kM2ts192) {
    Append(bytes_, {static_cast<uint8_t>(stamp_ >> 24 & 0x3F), static_cast<uint8_t>(stamp_ >> 16),
                    static_cast<uint8_t>(stamp_ >> 8), static_cast<uint8_t>(stamp_)});
    stamp_ += 1234;
  }
  Append(bytes_, {kTsSyncByte,
                  static_cast<uint8_t>((o.transport_error ? 0x80 : 0) | (o.unit_start ? 0x40 : 0) |
                                       (pid >> 8 & 0x1F)),
                  static_cast<uint8_t>(pid & 0xFF),
                  static_cast<uint8_t>(o.scrambling << 6 | control << 4 | counter)});
  if (needs_field) {
    bytes_.push_back(static_cast<uint8_t>(field.size()));
    Append(bytes_, field);
  }
  // Taken after the stamp, header and adaptation field are in place: 4 for a first full packet of
  // 188 bytes, 8 for one of 192.
  last_payload_ = bytes_.size();
  Append(bytes_, payload);
  // A constant fill stands in the parity's place; nothing is computed from the packet.
  if (format_ == TsFormat::kTs204) {
    bytes_.insert(bytes_.end(), 16, 0xA5);
  }
  return *this;
}

TsBuilder& TsBuilder::Pat(const std::vector<std::pair<uint16_t, uint16_t>>& programs,
                          uint8_t version) {
  Bytes body;
  for (const auto& [number, pid] : programs) {
    Append(body, {static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number & 0xFF),
                  static_cast<uint8_t>(0xE0 | pid >> 8), static_cast<uint8_t>(pid & 0xFF)});
  }
  // The leading zero is the pointer_field: the section starts right after it. Everything must fit
  // 184 bytes, which allows 42 programs; more make Packet() throw.
  return Packet(kPatPid, Concat({{0x00}, Section(0x00, 1, version, body)}), {.unit_start = true});
}

TsBuilder& TsBuilder::Pmt(uint16_t pid, uint16_t program_number, uint16_t pcr_pid,
                          const std::vector<std::pair<uint8_t, uint16_t>>& streams,
                          uint8_t version) {
  // reserved '111' PCR PID | reserved '1111' program_info_length 0
  Bytes body = {static_cast<uint8_t>(0xE0 | pcr_pid >> 8), static_cast<uint8_t>(pcr_pid & 0xFF),
                0xF0, 0x00};
  // Each stream takes 5 bytes, the last two an empty ES_info_length. Up to 33 streams fit the one
  // packet.
  for (const auto& [type, es_pid] : streams) {
    Append(body, {type, static_cast<uint8_t>(0xE0 | es_pid >> 8),
                  static_cast<uint8_t>(es_pid & 0xFF), 0xF0, 0x00});
  }
  return Packet(pid, Concat({{0x00}, Section(0x02, program_number, version, body)}),
                {.unit_start = true});
}

TsBuilder& TsBuilder::Pes(uint16_t pid, const Bytes& es, uint8_t stream_id, PacketSyntax syntax) {
  const Bytes pes = Concat({PesHeader(stream_id, es.size(), syntax), es});
  const size_t header = pes.size() - es.size();
  es_positions_.clear();
  for (size_t at = 0; at < pes.size();) {
    const size_t take = std::min(pes.size() - at, kPacketBytes - kHeaderBytes);
    Packet(pid,
           Bytes(pes.begin() + static_cast<ptrdiff_t>(at),
                 pes.begin() + static_cast<ptrdiff_t>(at + take)),
           {.unit_start = at == 0});
    // Packet headers and padding break up the ES, so each byte's position is noted. With a 14-byte
    // PES header and 300 ES bytes in a new 188-byte stream, ES byte 169 lies at 187 and byte 170
    // at 246, behind the second packet's padding.
    for (size_t i = 0; i < take; ++i) {
      if (at + i >= header) {
        es_positions_.push_back(last_payload_ + i);
      }
    }
    at += take;
  }
  return *this;
}

TsBuilder& TsBuilder::Patch(uint64_t position, const Bytes& bytes) {
  // Patching never lengthens the stream. It does not renew a section's CRC either, so a patched
  // table no longer matches its own.
  if (position + bytes.size() > bytes_.size()) {
    throw std::length_error("patch past the end");
  }
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<ptrdiff_t>(position));
  return *this;
}

TsBuilder& TsBuilder::Raw(const Bytes& bytes) {
  Append(bytes_, bytes);
  return *this;
}

}  // namespace quadrel::test
