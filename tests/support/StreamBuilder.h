// Builds MPEG program streams and bare video streams byte by byte for engine tests, so that a
// test shows the stream it feeds: packs, packets of either syntax, sequence headers, raw bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/TestFiles.h"

namespace quadrel::test {

enum class PackKind { kMpeg1, kMpeg2 };

// How a packet header is written.
struct PacketSyntax {
  enum class Kind { kMpeg2, kMpeg1 } kind = Kind::kMpeg2;
  // MPEG-2: PES_header_data_length, filled with 0xFF after the PTS (at least 5).
  uint8_t header_data_length = 5;
  // MPEG-1: 0xFF stuffing bytes, an STD buffer field, and the time stamps.
  int stuffing = 0;
  bool std_buffer = false;
  enum class Stamps { kPts, kPtsDts, kNone } stamps = Stamps::kPts;

  static PacketSyntax Mpeg2(uint8_t header_data_length = 5) {
    return {Kind::kMpeg2, header_data_length, 0, false, Stamps::kPts};
  }
  static PacketSyntax Mpeg1(Stamps stamps = Stamps::kPts, int stuffing = 0,
                            bool std_buffer = false) {
    return {Kind::kMpeg1, 5, stuffing, std_buffer, stamps};
  }
};

// The 12 bytes of a sequence header: start code, 720 x 480 style fields, bit rate, marker,
// buffer size, and no quantiser matrices.
Bytes SequenceHeader(int width, int height, int aspect, int frame_rate);

// `count` bytes of stand-in picture data that hold no 00 00 01 and no 0xB3.
Bytes PictureData(size_t count, uint8_t seed = 1);

Bytes Concat(std::initializer_list<Bytes> parts);

class StreamBuilder {
public:
  // A pack header: MPEG-1 (12 bytes) or MPEG-2 (14 bytes plus `stuffing` 0xFF bytes).
  StreamBuilder& Pack(PackKind kind = PackKind::kMpeg2, int stuffing = 0);
  // A packet of stream `id` carrying `payload`; its length field counts the header and payload.
  StreamBuilder& Packet(uint8_t id, const Bytes& payload,
                        PacketSyntax syntax = PacketSyntax::Mpeg2());
  // A packet whose length field says `length`, whatever follows.
  StreamBuilder& PacketWithLength(uint8_t id, uint16_t length, const Bytes& body);
  // A padding packet (0xBE) that makes the stream `offset` bytes long.
  StreamBuilder& PadTo(uint64_t offset);
  StreamBuilder& Raw(const Bytes& bytes);
  StreamBuilder& Zeros(size_t count);
  StreamBuilder& EndCode();

  // Where the payload of the next Packet() with this syntax would begin.
  uint64_t NextPayloadOffset(PacketSyntax syntax = PacketSyntax::Mpeg2()) const;
  uint64_t size() const { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }

private:
  Bytes bytes_;
};

// The packet header bytes that precede a payload in the given syntax (start code and length
// included), for a payload of `payload_size` bytes.
Bytes PacketHeader(uint8_t id, size_t payload_size, PacketSyntax syntax);

}  // namespace quadrel::test
