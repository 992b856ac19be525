// The walk of a transport stream: packets read from a ByteSource in step with their sync bytes
// (found again after damage), the program tables followed as they change, and the video stream's
// payload handed on as pieces with their file positions, with a break wherever bytes of the
// stream are missing.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/container/TsPacket.h"
#include "core/container/TsTables.h"
#include "core/io/ByteSource.h"
#include "core/media/Payload.h"

namespace quadrel {

// Reads the packets of [begin, end) in turn. A packet counts only when its sync byte is in place
// and so is the next packet's (or the file ends before it); anything else is damage, and the
// reader moves on to the next place where five sync bytes (or all there are before the end of the
// file, at least two) follow each other at the packet spacing. The bytes in between are skipped.
class TsPacketReader {
public:
  // Packets fetched ahead of the one read: the memory's latency then falls on the prefetch.
  static constexpr uint32_t kPrefetchPackets = 32;

  enum class Step { kPacket, kEnd, kStopped, kReadFailed };
  struct Packet {
    uint64_t position = 0;           // file position of the sync byte
    const uint8_t* bytes = nullptr;  // the packet from its sync byte
    size_t size = 0;                 // kTsPacketBytes, fewer when the file ends inside it
    bool after_damage = false;       // bytes before it were skipped
  };

  // `in_step`: `begin` is known to hold a sync byte (else the reader first searches for one,
  // which is not counted as damage). `stop_requested` is asked once per MiB of a search, with
  // the position reached.
  TsPacketReader(ByteSource& source, uint32_t packet_size, uint64_t begin, uint64_t end,
                 bool in_step, std::function<bool(uint64_t)> stop_requested);

  // The next packet. Its bytes stay valid until the next call or the next use of the source.
  Step Next(Packet& packet) { return NextHeld(packet) ? Step::kPacket : NextAnyCase(packet); }
  // Next's usual case: in step, and the packet with the next one's sync byte in the source's held
  // stretch (so not at the end of the file). False, having read nothing, in any other case. It
  // moves no stretch: the bytes of the packets it read before stay valid.
  bool NextHeld(Packet& packet) {
    if (!searching_ && position_ < end_) {
      const uint8_t* bytes = source_.Held(position_, packet_size_ + 1);
      if (bytes != nullptr && bytes[0] == kTsSyncByte && bytes[packet_size_] == kTsSyncByte) {
        source_.Prefetch(position_ + kPrefetchPackets * packet_size_);
        packet = {position_, bytes, kTsPacketBytes, damaged_};
        damaged_ = false;
        position_ += packet_size_;
        return true;
      }
    }
    return false;
  }
  uint64_t position() const { return position_; }

  // The packets NextHeld would read next, as one stretch: `count` packets from `bytes` on (a sync
  // byte), each followed by the next one's sync byte, all before the end; 0 where the reader is
  // not in step or comes from damage. Read them there and pass them with Pass, or read them with
  // NextHeld. Moves no stretch.
  struct Ahead {
    const uint8_t* bytes = nullptr;
    uint64_t count = 0;
  };
  Ahead PacketsAhead() const {
    if (searching_ || damaged_ || position_ >= end_) {
      return {};
    }
    const std::span<const uint8_t> held = source_.HeldFrom(position_);
    if (held.size() <= packet_size_) {
      return {};
    }
    const uint64_t whole = (held.size() - packet_size_ - 1) / packet_size_ + 1;
    const uint64_t before_end = (end_ - position_ + packet_size_ - 1) / packet_size_;
    return {held.data(), std::min(whole, before_end)};
  }
  // Passes `count` packets of PacketsAhead, read there.
  void Pass(uint64_t count) {
    position_ += count * packet_size_;
    source_.Prefetch(position_ + kPrefetchPackets * packet_size_);
  }

private:
  // Next, whatever the case: a packet across the stretch's end or at the end of the file, damage.
  Step NextAnyCase(Packet& packet);
  // Moves position_ to the next place where sync bytes run: kPacket when found.
  Step Resync(uint64_t from);

  ByteSource& source_;
  const uint32_t packet_size_;
  uint64_t position_;
  const uint64_t end_;
  bool searching_;
  bool damaged_ = false;
  std::function<bool(uint64_t)> stop_requested_;
  std::array<uint8_t, kTsParityPacketBytes + 1> copy_{};  // a packet that spans two reads
  std::vector<uint8_t> search_;
};

// The video stream a walk follows, as found before the walk.
struct TsVideoStream {
  TsLayout layout;
  uint16_t program_number = 0;  // 0: found by its packets, without program tables
  uint16_t video_pid = kNoPid;
  uint16_t pcr_pid = kNoPid;
  // The codecs whose video may be followed: a map that later names another video stream is
  // followed to its first video of these.
  CodecSet followed;
  // The map's stream type of the video; 0 when found by its content, without a map naming it.
  uint8_t stream_type = 0;
  CodecId codec = CodecId::kNone;  // the video's codec
  // When no video to follow was found: the codec of the first other video the maps list (HEVC...),
  // else kNone.
  CodecId other_codec = CodecId::kNone;
};

// What the walk hands on.
class TsPayloadSink {
public:
  virtual ~TsPayloadSink() = default;
  // `count` bytes of the video stream from file position `position` on (the payload of one packet
  // or the part of it after the PES header); `payload_start` is where that packet's payload
  // begins. False stops the walk.
  virtual bool OnVideoBytes(const uint8_t* data, size_t count, uint64_t position,
                            uint64_t payload_start) = 0;
  // Bytes of the video stream are missing here (lost or unreadable packets, damage, another
  // PID): what comes next does not join what came before.
  // The payloads of a run of packets, each as OnVideoBytes would have it (`position` and
  // `buffer_start` its packet's payload start), their bytes in the source's held stretch; the
  // same as OnVideoBytes on each in turn.
  virtual bool OnVideoRun(std::span<const PayloadPiece> run) {
    for (const PayloadPiece& piece : run) {
      if (!OnVideoBytes(piece.bytes.data(), piece.bytes.size(), piece.position,
                        piece.buffer_start)) {
        return false;
      }
    }
    return true;
  }
  virtual void OnDiscontinuity() = 0;
  // A clock reference (27 MHz ticks) of the program's PCR PID, in file order.
  virtual void OnPcr(uint64_t /*pcr*/) {}
  // About once per MiB walked or searched, at file position `position`. False stops the walk.
  virtual bool Poll(uint64_t /*position*/) { return true; }
};

// Counts kept by a walk.
struct TsWalkCounts {
  uint64_t video_packets = 0;      // packets of the video PID with payload, not error-flagged
  uint64_t scrambled_packets = 0;  // of those, the ones whose payload is scrambled
  uint64_t damaged_places = 0;     // places where sync was lost

  // Video packets were there, and every one of them was scrambled.
  bool AllVideoScrambled() const { return video_packets > 0 && scrambled_packets == video_packets; }
};

// Walks the packets of one video stream. The PID is known from the start (so packets before the
// first tables are read too) and follows the program's map when it names another one later.
//
// Per packet: error-flagged packets are skipped whole; null packets ignored; table PIDs feed the
// tables; the PCR PID reports its clock references; the video PID's packets have their
// adaptation field skipped and, where a PES packet starts (even when its header reaches into the
// next packets), the PES header too. A continuity gap (a repeated packet excepted, which is
// ignored), a scrambled packet, a signalled discontinuity, lost sync, or a change of PID is a
// break. A PES packet that is not video, whose header does not parse, or whose payload is
// scrambled is skipped to the next start; bytes past a PES packet's stated length are skipped.
class TsWalker {
public:
  enum class End { kEndOfFile, kStopped, kReadFailed };

  TsWalker(ByteSource& source, const TsVideoStream& stream);

  // Walks [begin, end) (`begin` a sync byte when `in_step`). Can be called again for a later
  // range; the tables and the video stream's state carry over.
  End Walk(uint64_t begin, uint64_t end, bool in_step, TsPayloadSink& sink);

  uint16_t video_pid() const { return video_pid_; }
  const TsWalkCounts& counts() const { return counts_; }

private:
  enum class Pes : uint8_t { kWaitStart, kHeader, kSkipHeader, kPayload };
  static constexpr uint8_t kRoleVideo = 1;
  static constexpr uint8_t kRoleTable = 2;
  static constexpr uint8_t kRolePcr = 4;
  static constexpr uint32_t kMaxPesHeader = 9 + 255;
  // The usual video packets' payloads are gathered and handed on this many at a time (or fewer,
  // before anything else the walk does).
  static constexpr size_t kRunPackets = 64;

  // One packet; false when the sink stopped the walk.
  bool OnPacket(const TsPacketReader::Packet& packet, TsPayloadSink& sink);
  // Hands on the payloads gathered; false when the sink stopped the walk.
  bool HandRun(TsPayloadSink& sink);
  // Takes the packets ahead of `reader` in the held stretch for as long as each is a usual one
  // (the video PID's next piece of payload without adaptation field, unscrambled, its counter
  // one on, within a PES packet's payload; or a PID not followed), up to and including the first
  // at or after `poll_at`; the payloads join the run. Only these do: a packet read by Next may
  // lie in a copy of the reader's, outside the held stretch. Returns the position of the last
  // packet taken, or nothing when none was. False in `handed` when the sink stopped the walk.
  std::optional<uint64_t> TakeUsualPackets(TsPacketReader& reader, uint64_t poll_at,
                                           TsPayloadSink& sink, bool& handed);
  // OnPacket, whatever the packet holds.
  bool OnPacketAnyCase(const TsPacketReader::Packet& packet, TsPayloadSink& sink);
  bool OnVideoPacket(const TsPacketHeader& header, const TsPacketReader::Packet& packet,
                     TsPayloadSink& sink);
  // The video packet's payload through the PES state; false when the sink stopped the walk.
  bool OnVideoPayload(bool unit_start, const uint8_t* payload, size_t count, uint64_t position,
                      TsPayloadSink& sink);
  void Break(TsPayloadSink& sink);
  // After the tables changed: the program's video and PCR PIDs.
  void FollowTables(TsPayloadSink& sink);
  void RebuildRoles();

  ByteSource& source_;
  const uint32_t packet_size_;
  ProgramTables tables_;
  uint32_t table_changes_ = 0;
  uint16_t program_number_;
  uint16_t video_pid_;
  uint16_t pcr_pid_;
  const CodecSet followed_;
  std::array<uint8_t, 8192> roles_{};

  int last_counter_ = -1;
  Pes pes_ = Pes::kWaitStart;
  std::array<uint8_t, kMaxPesHeader> pes_header_{};
  uint32_t pes_header_fill_ = 0;
  uint32_t pes_skip_ = 0;           // kSkipHeader: header bytes still to come
  uint64_t pes_left_ = UINT64_MAX;  // payload bytes left in a PES packet of stated length
  TsWalkCounts counts_;
  std::array<PayloadPiece, kRunPackets> run_{};
  size_t run_count_ = 0;
};

}  // namespace quadrel
