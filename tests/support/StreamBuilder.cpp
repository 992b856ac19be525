#include "tests/support/StreamBuilder.h"

#include <stdexcept>

namespace quadrel::test {
namespace {

// A 5-byte time stamp field with the given 4-bit prefix, value 0 (marker bits set).
Bytes TimeStamp(uint8_t prefix) {
  return {static_cast<uint8_t>(prefix << 4 | 0x01), 0x00, 0x01, 0x00, 0x01};
}

void Append(Bytes& to, const Bytes& from) {
  // Room made first: GCC 12 at -O3 otherwise warns of an insert past bounds it never crosses.
  to.reserve(to.size() + from.size());
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

Bytes SequenceHeader(int width, int height, int aspect, int frame_rate) {
  // horizontal_size 12 | vertical_size 12 | aspect 4 | frame rate 4 |
  // bit_rate 18 (= 15000) | marker 1 | vbv_buffer_size 10 (= 112) | constrained 1 | 2 matrix flags
  return {0x00,
          0x00,
          0x01,
          0xB3,
          static_cast<uint8_t>(width >> 4),
          static_cast<uint8_t>((width & 0x0F) << 4 | (height >> 8)),
          static_cast<uint8_t>(height & 0xFF),
          static_cast<uint8_t>(aspect << 4 | frame_rate),
          0x0E,
          0xA6,
          0x23,
          0x80};
}

Bytes PictureData(size_t count, uint8_t seed) {
  Bytes bytes(count);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    auto byte = static_cast<uint8_t>(state >> 16);
    // Keep clear of start codes and of 0xB3: picture bytes here are never zero or 0xB3.
    if (byte == 0x00 || byte == 0xB3) {
      byte = 0x55;
    }
    bytes[i] = byte;
  }
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    Append(all, part);
  }
  return all;
}

Bytes PacketHeader(uint8_t id, size_t payload_size, PacketSyntax syntax) {
  Bytes fields;
  if (syntax.kind == PacketSyntax::Kind::kMpeg2) {
    // '10' scrambling 00, priority, alignment, copyright, original | PTS only | header length
    fields = {0x81, 0x80, syntax.header_data_length};
    Append(fields, TimeStamp(0x2));
    fields.resize(3 + syntax.header_data_length, 0xFF);
  } else {
    fields.assign(static_cast<size_t>(syntax.stuffing), 0xFF);
    if (syntax.std_buffer) {
      Append(fields, {0x60, 0x2E});  // '01' scale 1, size 46
    }
    switch (syntax.stamps) {
      case PacketSyntax::Stamps::kPts:
        Append(fields, TimeStamp(0x2));
        break;
      case PacketSyntax::Stamps::kPtsDts:
        Append(fields, TimeStamp(0x3));
        Append(fields, TimeStamp(0x1));
        break;
      case PacketSyntax::Stamps::kNone:
        fields.push_back(0x0F);
        break;
    }
  }
  const size_t length = fields.size() + payload_size;
  if (length > 0xFFFF) {
    throw std::length_error("packet too long");
  }
  Bytes header = {
      0x00, 0x00, 0x01, id, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
  Append(header, fields);
  return header;
}

StreamBuilder& StreamBuilder::Pack(PackKind kind, int stuffing) {
  if (kind == PackKind::kMpeg1) {
    // '0010' SCR 0 with markers | marker, mux_rate, marker
    Append(bytes_, {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91});
    return *this;
  }
  // '01' SCR 0 with markers, SCR extension | mux_rate, markers | reserved '11111' stuffing length
  Append(bytes_, {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3,
                  static_cast<uint8_t>(0xF8 | (stuffing & 0x07))});
  bytes_.insert(bytes_.end(), static_cast<size_t>(stuffing & 0x07), 0xFF);
  return *this;
}

StreamBuilder& StreamBuilder::Packet(uint8_t id, const Bytes& payload, PacketSyntax syntax) {
  Append(bytes_, PacketHeader(id, payload.size(), syntax));
  Append(bytes_, payload);
  return *this;
}

StreamBuilder& StreamBuilder::PacketWithLength(uint8_t id, uint16_t length, const Bytes& body) {
  Append(bytes_, {0x00, 0x00, 0x01, id, static_cast<uint8_t>(length >> 8),
                  static_cast<uint8_t>(length & 0xFF)});
  Append(bytes_, body);
  return *this;
}

StreamBuilder& StreamBuilder::PadTo(uint64_t offset) {
  if (offset < bytes_.size() + 6) {
    throw std::length_error("no room for a padding packet");
  }
  const size_t body = static_cast<size_t>(offset - bytes_.size() - 6);
  return PacketWithLength(0xBE, static_cast<uint16_t>(body), Bytes(body, 0xFF));
}

StreamBuilder& StreamBuilder::Raw(const Bytes& bytes) {
  Append(bytes_, bytes);
  return *this;
}

StreamBuilder& StreamBuilder::Zeros(size_t count) {
  bytes_.insert(bytes_.end(), count, 0x00);
  return *this;
}

StreamBuilder& StreamBuilder::EndCode() {
  Append(bytes_, {0x00, 0x00, 0x01, 0xB9});
  return *this;
}

uint64_t StreamBuilder::NextPayloadOffset(PacketSyntax syntax) const {
  return bytes_.size() + PacketHeader(0xE0, 0, syntax).size();
}

}  // namespace quadrel::test
