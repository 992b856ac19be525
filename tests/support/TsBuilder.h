// Builds MPEG transport streams packet by packet for tests, so that a test shows the stream it
// feeds: packets with their PID, counter, flags and adaptation field, program tables with correct
// CRCs, PES packets split where the test says, and junk between packets. 192-byte packets get a
// 4-byte arrival stamp before each sync byte, 204-byte packets 16 parity bytes after the 188.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "tests/support/StreamBuilder.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {

enum class TsFormat { kTs188, kM2ts192, kTs204 };

struct TsPacketOptions {
  bool unit_start = false;
  bool transport_error = false;
  uint8_t scrambling = 0;            // transport_scrambling_control
  std::optional<uint8_t> counter{};  // unset: the PID's next counter (the first is 0)
  bool discontinuity = false;        // discontinuity_indicator (writes an adaptation field)
  std::optional<uint64_t> pcr{};     // 27 MHz ticks (writes an adaptation field)
  uint8_t adaptation_bytes = 0;      // stuffing in an adaptation field written even when not needed
  bool no_payload = false;           // an adaptation field alone ('10'); the counter does not move
};

class TsBuilder {
public:
  explicit TsBuilder(TsFormat format = TsFormat::kTs188);

  // One packet. A payload shorter than the room left is padded by stuffing in the adaptation
  // field, as muxers do; one longer throws.
  TsBuilder& Packet(uint16_t pid, const Bytes& payload, const TsPacketOptions& options = {});

  // Program tables in one packet each (pointer_field 0, CRC filled in).
  TsBuilder& Pat(const std::vector<std::pair<uint16_t, uint16_t>>& programs, uint8_t version = 0);
  TsBuilder& Pmt(uint16_t pid, uint16_t program_number, uint16_t pcr_pid,
                 const std::vector<std::pair<uint8_t, uint16_t>>& streams, uint8_t version = 0);

  // A whole PES packet of `es` on `pid`, as many packets as it takes (the last one padded).
  TsBuilder& Pes(uint16_t pid, const Bytes& es, uint8_t stream_id = 0xE0,
                 PacketSyntax syntax = PacketSyntax::Mpeg2());

  // Bytes between packets (junk).
  TsBuilder& Raw(const Bytes& bytes);
  // Overwrites bytes already built, from `position` on.
  TsBuilder& Patch(uint64_t position, const Bytes& bytes);

  // File position where the payload of the last packet begins.
  uint64_t last_payload() const { return last_payload_; }
  // File positions of the ES bytes of the last Pes(), one per byte.
  const std::vector<uint64_t>& last_es_positions() const { return es_positions_; }
  const Bytes& bytes() const { return bytes_; }
  uint32_t packet_size() const;

private:
  TsFormat format_;
  Bytes bytes_;
  std::map<uint16_t, uint8_t> counters_;
  uint32_t stamp_ = 0x00123456;
  uint64_t last_payload_ = 0;
  std::vector<uint64_t> es_positions_;
};

// A PES packet's header for `payload_size` bytes of payload: the syntax's fields after
// 00 00 01 id; with `unbounded`, PES_packet_length 0 (as video in transport streams).
Bytes PesHeader(uint8_t stream_id, size_t payload_size, PacketSyntax syntax = PacketSyntax::Mpeg2(),
                bool unbounded = true);

// A long-form section: table id, section length, `extension` (transport stream id or program
// number), version, current, section numbers 0/0, `body`, and the CRC.
Bytes Section(uint8_t table_id, uint16_t extension, uint8_t version, const Bytes& body);

// The 6 bytes of a PCR field for `ticks` (27 MHz).
Bytes PcrField(uint64_t ticks);

}  // namespace quadrel::test
