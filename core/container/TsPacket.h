// The pieces of a transport stream that fit in one packet: where the packets lie in a file (188,
// 192 or 204 bytes apart), the 4-byte packet header with its adaptation field and clock
// reference, the length of a PES header, and the CRC of the program tables. Pure functions over
// caller-owned bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quadrel {

inline constexpr uint8_t kTsSyncByte = 0x47;
inline constexpr uint32_t kTsPacketBytes = 188;  // sync byte to the end of the payload
inline constexpr uint32_t kTsHeaderBytes = 4;
inline constexpr uint32_t kM2tsPacketBytes = 192;      // a 4-byte arrival stamp before each packet
inline constexpr uint32_t kTsParityPacketBytes = 204;  // 16 parity bytes after each packet
inline constexpr uint16_t kPatPid = 0x0000;
inline constexpr uint16_t kNullPid = 0x1FFF;
inline constexpr uint16_t kNoPid = 0xFFFF;  // not a PID: none known
// The program clock runs at 27 MHz: a 33-bit base at 90 kHz times 300 plus a 9-bit extension.
inline constexpr uint64_t kPcrModulus = (uint64_t{1} << 33) * 300;
inline constexpr double kPcrTicksPerSecond = 27000000.0;

// Where the packets of a transport stream lie: sync bytes at first_sync + k * packet_size. For
// 192-byte packets the stamp lies in the four bytes before each sync byte, for 204-byte packets
// the parity in the 16 after the 188; neither is part of the packet as read here.
struct TsLayout {
  uint32_t packet_size = kTsPacketBytes;
  uint64_t first_sync = 0;
};

// Consecutive sync bytes, at most `cap`, at position, position + spacing, ... in `data`.
uint32_t SyncRunLength(const uint8_t* data, size_t length, size_t position, uint32_t spacing,
                       uint32_t cap);

// The first position p in [from, to) of `data` where sync bytes recur at one of the packet
// spacings (tried in the order 188, 192, 204; or only at `spacing` when it is nonzero): at least
// `needed` of them, or every one left before the end of `data` when fewer fit, but never fewer
// than two. The position returned is the best candidate within one packet from p: the longest run
// (up to 128 packets), then the most packets whose continuity counters follow those of the packet
// before of their PID, then the earliest. So a stamp byte or a PID byte that equals the sync byte
// for a few packets loses to the real sync byte, whose run goes on. nullopt when there is none.
std::optional<TsLayout> FindSyncRun(const uint8_t* data, size_t length, size_t from, size_t to,
                                    uint32_t needed, uint32_t spacing = 0);

// A file's packets are told from its first 96 KiB.
inline constexpr size_t kTsDetectBytes = 98304;

// FindSyncRun over a file's first bytes (at most kTsDetectBytes of `data` are looked at), with
// five packets as proof and the first sync byte within the first 64 KiB (a file cut inside a
// packet, or with some junk before it). `data` holds the file from position 0.
std::optional<TsLayout> DetectTransportStream(const uint8_t* data, size_t length);

// The header of one packet, with what its adaptation field says.
struct TsPacketHeader {
  bool transport_error = false;
  bool payload_unit_start = false;
  uint16_t pid = 0;
  uint8_t scrambling = 0;  // transport_scrambling_control; nonzero: the payload cannot be read
  uint8_t adaptation_field_control = 0;
  uint8_t continuity_counter = 0;
  bool discontinuity = false;   // discontinuity_indicator of the adaptation field
  std::optional<uint64_t> pcr;  // 27 MHz ticks, base * 300 + extension
  // Offset of the payload in the packet (kTsPacketBytes when there is none), and whether the
  // packet is well formed: an adaptation field longer than the packet makes it not so.
  uint32_t payload_offset = kTsPacketBytes;
  bool valid = false;

  bool has_payload() const { return (adaptation_field_control & 0x1) != 0; }
  bool has_adaptation_field() const { return (adaptation_field_control & 0x2) != 0; }
};

// Decodes the header of the packet at `packet` (its sync byte), of which `available` bytes are
// there (fewer than 188 at the end of a file). `valid` is false for a packet without its sync
// byte or whose adaptation field runs past the packet or past the bytes available.
TsPacketHeader ParseTsPacketHeader(const uint8_t* packet, size_t available);

// The PCR field's six bytes as 27 MHz ticks.
uint64_t DecodePcr(const uint8_t* bytes);

// Ticks from `first` to `last` on the 27 MHz clock, across one wrap of its 33-bit base.
uint64_t PcrDistance(uint64_t first, uint64_t last);

// The length of the PES header at the start of `bytes` (start code included), as far as
// `available` bytes tell it.
struct PesHeaderLength {
  enum class Status { kComplete, kNeedMore, kInvalid } status = Status::kNeedMore;
  uint32_t length = 0;         // kComplete: header bytes before the payload
  uint16_t packet_length = 0;  // PES_packet_length (0: unbounded)
  uint8_t stream_id = 0;
  bool scrambled = false;  // PES_scrambling_control set (MPEG-2 syntax)
};
// MPEG-2 syntax ('10' after the length): 9 + PES_header_data_length. MPEG-1 syntax: after 0xFF
// stuffing, an optional STD buffer field (2 bytes, '01'), then a PTS (5 bytes, '0010'), a PTS and
// DTS (10 bytes, '0011') or the single byte 0x0F. kInvalid when the bytes do not begin
// 00 00 01, or do not parse, or the header would be longer than `max_length`.
PesHeaderLength MeasurePesHeader(const uint8_t* bytes, size_t available, uint32_t max_length);

// The CRC of program-table sections (polynomial 0x04C11DB7, initial value all ones, no
// reflection, no final inversion). A whole section, its CRC included, gives 0.
uint32_t Crc32Mpeg(const uint8_t* bytes, size_t length);

}  // namespace quadrel
