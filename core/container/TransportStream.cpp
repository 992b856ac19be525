#include "core/container/TransportStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/container/SystemCodes.h"

namespace quadrel {
namespace {

// After damage the walk goes on where this many sync bytes follow each other.
constexpr uint32_t kResyncPackets = 5;
// A search for sync reads this many candidate positions at a time, with room behind them for
// judging runs of up to 128 packets.
constexpr size_t kSearchChunkBytes = 65536;
constexpr size_t kSearchLookBehindPackets = 129;
// The sink is polled once per this many bytes walked or searched.
constexpr uint64_t kPollBytes = 1048576;

constexpr uint32_t kPesPrefixBytes = 6;

}  // namespace

// --- TsPacketReader -----------------------------------------------------------------------------

TsPacketReader::TsPacketReader(ByteSource& source, uint32_t packet_size, uint64_t begin,
                               uint64_t end, bool in_step,
                               std::function<bool(uint64_t)> stop_requested)
    : source_(source),
      packet_size_(packet_size),
      position_(begin),
      end_(std::min(end, source.size())),
      searching_(!in_step),
      stop_requested_(std::move(stop_requested)) {}

TsPacketReader::Step TsPacketReader::NextAnyCase(Packet& packet) {
  for (;;) {
    if (searching_) {
      const Step step = Resync(position_);
      if (step != Step::kPacket) {
        return step;
      }
      searching_ = false;
    }
    if (position_ >= end_) {
      return Step::kEnd;
    }
    // The packet and the byte where the next one's sync byte stands.
    const uint64_t wanted = std::min<uint64_t>(packet_size_ + 1, source_.size() - position_);
    const auto view = source_.View(position_, wanted);
    const uint8_t* bytes = view.data();
    if (view.size() != wanted) {
      if (source_.Copy(position_, copy_.data(), static_cast<size_t>(wanted)) != wanted) {
        return Step::kReadFailed;  // the range lies within the file: only a failed read ends it
      }
      bytes = copy_.data();
    }
    const bool next_in_step = wanted <= packet_size_ || bytes[packet_size_] == kTsSyncByte;
    if (bytes[0] == kTsSyncByte && next_in_step) {
      packet.position = position_;
      packet.bytes = bytes;
      packet.size = static_cast<size_t>(std::min<uint64_t>(kTsPacketBytes, wanted));
      packet.after_damage = damaged_;
      damaged_ = false;
      position_ += packet_size_;
      return Step::kPacket;
    }
    damaged_ = true;
    searching_ = true;
    ++position_;
  }
}

TsPacketReader::Step TsPacketReader::Resync(uint64_t from) {
  const uint64_t size = source_.size();
  const uint64_t look_behind = uint64_t{kSearchLookBehindPackets} * packet_size_;
  uint64_t next_poll = from + kPollBytes;
  for (uint64_t at = from; at < end_;) {
    const auto length = static_cast<size_t>(std::min(kSearchChunkBytes + look_behind, size - at));
    search_.resize(length);
    if (source_.Copy(at, search_.data(), length) != length) {
      return Step::kReadFailed;
    }
    const bool reaches_end = at + length >= size;
    const size_t candidates = static_cast<size_t>(
        std::min<uint64_t>(reaches_end ? length : kSearchChunkBytes, end_ - at));
    const std::optional<TsLayout> found =
        FindSyncRun(search_.data(), length, 0, candidates, kResyncPackets, packet_size_);
    if (found) {
      position_ = at + found->first_sync;
      return Step::kPacket;
    }
    at += candidates;
    if (at >= next_poll) {
      next_poll = at + kPollBytes;
      if (stop_requested_ && stop_requested_(at)) {
        return Step::kStopped;
      }
    }
  }
  position_ = end_;
  return Step::kEnd;
}

// --- TsWalker -----------------------------------------------------------------------------------

TsWalker::TsWalker(ByteSource& source, const TsVideoStream& stream)
    : source_(source),
      packet_size_(stream.layout.packet_size),
      program_number_(stream.program_number),
      video_pid_(stream.video_pid),
      pcr_pid_(stream.pcr_pid),
      followed_(stream.followed) {
  RebuildRoles();
}

void TsWalker::RebuildRoles() {
  roles_.fill(0);
  roles_[kPatPid] |= kRoleTable;
  for (const PatEntry& entry : tables_.programs()) {
    if (entry.pid < roles_.size()) {
      roles_[entry.pid] |= kRoleTable;
    }
  }
  if (video_pid_ < roles_.size()) {
    roles_[video_pid_] |= kRoleVideo;
  }
  if (pcr_pid_ < roles_.size()) {
    roles_[pcr_pid_] |= kRolePcr;
  }
  roles_[kNullPid] = 0;
}

TsWalker::End TsWalker::Walk(uint64_t begin, uint64_t end, bool in_step, TsPayloadSink& sink) {
  TsPacketReader reader(source_, packet_size_, begin, end, in_step,
                        [&sink](uint64_t position) { return !sink.Poll(position); });
  uint64_t next_poll = begin + kPollBytes;
  for (;;) {
    // Most packets are taken in a few instructions each, straight from the held stretch.
    bool handed = true;
    if (const std::optional<uint64_t> last = TakeUsualPackets(reader, next_poll, sink, handed)) {
      if (!handed) {
        return End::kStopped;
      }
      if (*last >= next_poll) {
        next_poll = *last + kPollBytes;
        if (!HandRun(sink) || !sink.Poll(*last)) {
          return End::kStopped;
        }
      }
      continue;
    }
    TsPacketReader::Packet packet;
    // The payloads gathered point into the held stretch: handed on before it may move.
    const TsPacketReader::Step step = reader.NextHeld(packet) ? TsPacketReader::Step::kPacket
                                      : HandRun(sink)         ? reader.Next(packet)
                                                              : TsPacketReader::Step::kStopped;
    switch (step) {
      case TsPacketReader::Step::kPacket:
        break;
      case TsPacketReader::Step::kEnd:
        return End::kEndOfFile;
      case TsPacketReader::Step::kStopped:
        return End::kStopped;
      case TsPacketReader::Step::kReadFailed:
        return End::kReadFailed;
    }
    if (packet.after_damage) {
      if (!HandRun(sink)) {
        return End::kStopped;
      }
      ++counts_.damaged_places;
      last_counter_ = -1;
      Break(sink);
    }
    if (!OnPacket(packet, sink)) {
      return End::kStopped;
    }
    if (packet.position >= next_poll) {
      next_poll = packet.position + kPollBytes;
      if (!HandRun(sink) || !sink.Poll(packet.position)) {
        return End::kStopped;
      }
    }
  }
}

bool TsWalker::HandRun(TsPayloadSink& sink) {
  const size_t count = run_count_;
  run_count_ = 0;
  return count == 0 || sink.OnVideoRun(std::span<const PayloadPiece>(run_.data(), count));
}

bool TsWalker::OnPacket(const TsPacketReader::Packet& packet, TsPayloadSink& sink) {
  // The usual video packets are TakeUsualPackets' (read here only where one crosses the held
  // stretch's end): here they take the general way, to the same result.
  if (packet.size >= kTsHeaderBytes &&
      roles_[static_cast<uint16_t>((packet.bytes[1] & 0x1F) << 8 | packet.bytes[2])] == 0) {
    return true;  // a PID the walk does not follow
  }
  return OnPacketAnyCase(packet, sink);
}

std::optional<uint64_t> TsWalker::TakeUsualPackets(TsPacketReader& reader, uint64_t poll_at,
                                                   TsPayloadSink& sink, bool& handed) {
  handed = true;
  const TsPacketReader::Ahead ahead = reader.PacketsAhead();
  const uint64_t first = reader.position();
  // Up to the first packet at or after `poll_at`, where the walk polls.
  const uint64_t until_poll = poll_at > first ? (poll_at - first - 1) / packet_size_ + 1 : 0;
  const uint64_t count = std::min(ahead.count, until_poll + 1);
  // The four header bytes of the video PID's next usual packet (its transport priority bit
  // cleared), or 0 while the walk's state takes none (the sync byte never reads 0).
  uint32_t usual = 0;
  if (pes_ == Pes::kPayload && last_counter_ >= 0 && video_pid_ < roles_.size() &&
      (roles_[video_pid_] & (kRoleVideo | kRoleTable)) == kRoleVideo) {
    usual = uint32_t{kTsSyncByte} << 24 | uint32_t{video_pid_} << 8 | 0x10 |
            ((static_cast<uint32_t>(last_counter_) + 1) & 0x0F);
  }
  constexpr uint32_t kIgnored = 0x00200000;  // transport_priority
  constexpr size_t kPayload = kTsPacketBytes - kTsHeaderBytes;
  uint64_t taken = 0;
  for (const uint8_t* bytes = ahead.bytes; taken < count; ++taken, bytes += packet_size_) {
    const uint32_t header =
        uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    if (bytes[packet_size_] != kTsSyncByte) {
      break;  // damage ahead: read by Next
    }
    if ((header & ~kIgnored) == usual && pes_left_ > kTsPacketBytes) {
      last_counter_ = static_cast<int>(header & 0x0F);
      usual = (usual & ~0x0Fu) | ((header + 1) & 0x0F);
      ++counts_.video_packets;
      if (pes_left_ != UINT64_MAX) {
        pes_left_ -= kPayload;
      }
      PayloadPiece& piece = run_[run_count_++];
      piece.bytes = {bytes + kTsHeaderBytes, kPayload};
      piece.position = first + taken * packet_size_ + kTsHeaderBytes;
      piece.buffer_start = piece.position;
      if (run_count_ == kRunPackets && !HandRun(sink)) {
        handed = false;
        ++taken;
        break;
      }
      continue;
    }
    if (bytes[0] != kTsSyncByte || roles_[header >> 8 & 0x1FFF] != 0) {
      break;  // anything else: read by Next
    }
  }
  if (taken == 0) {
    return std::nullopt;
  }
  reader.Pass(taken);
  return first + (taken - 1) * packet_size_;
}

bool TsWalker::OnPacketAnyCase(const TsPacketReader::Packet& packet, TsPayloadSink& sink) {
  if (!HandRun(sink)) {  // what came before goes first
    return false;
  }
  const TsPacketHeader header = ParseTsPacketHeader(packet.bytes, packet.size);
  if (!header.valid || header.transport_error) {
    return true;  // its header cannot be trusted: as good as lost
  }
  if ((roles_[header.pid] & kRoleTable) != 0) {
    tables_.Take(header, packet.bytes, packet.size);
    if (tables_.changes() != table_changes_) {
      table_changes_ = tables_.changes();
      FollowTables(sink);
    }
  }
  const uint8_t role = roles_[header.pid];
  if ((role & kRolePcr) != 0 && header.pcr) {
    sink.OnPcr(*header.pcr);
  }
  if ((role & kRoleVideo) != 0) {
    return OnVideoPacket(header, packet, sink);
  }
  return true;
}

bool TsWalker::OnVideoPacket(const TsPacketHeader& header, const TsPacketReader::Packet& packet,
                             TsPayloadSink& sink) {
  if (header.discontinuity) {
    last_counter_ = -1;  // the counter may start anew here
    Break(sink);
  }
  if (!header.has_payload()) {
    return true;  // an adaptation field alone: the counter stays
  }
  const int counter = header.continuity_counter;
  if (last_counter_ >= 0) {
    if (counter == last_counter_) {
      return true;  // the same packet again
    }
    if (counter != ((last_counter_ + 1) & 0x0F)) {
      Break(sink);  // a packet went missing
    }
  }
  last_counter_ = counter;
  ++counts_.video_packets;
  if (header.scrambling != 0) {
    ++counts_.scrambled_packets;
    Break(sink);
    if (header.payload_unit_start) {
      pes_ = Pes::kWaitStart;  // its PES header cannot be read
    }
    return true;
  }
  if (header.payload_offset >= packet.size) {
    return true;
  }
  return OnVideoPayload(header.payload_unit_start, packet.bytes + header.payload_offset,
                        packet.size - header.payload_offset,
                        packet.position + header.payload_offset, sink);
}

bool TsWalker::OnVideoPayload(bool unit_start, const uint8_t* payload, size_t count,
                              uint64_t position, TsPayloadSink& sink) {
  if (unit_start) {
    pes_ = Pes::kHeader;
    pes_header_fill_ = 0;
    pes_left_ = UINT64_MAX;
  }
  size_t used = 0;
  switch (pes_) {
    case Pes::kWaitStart:
      return true;
    case Pes::kHeader: {
      const uint32_t before = pes_header_fill_;
      const auto take = static_cast<uint32_t>(std::min<size_t>(count, kMaxPesHeader - before));
      std::memcpy(pes_header_.data() + before, payload, take);
      pes_header_fill_ += take;
      const PesHeaderLength header =
          MeasurePesHeader(pes_header_.data(), pes_header_fill_, kMaxPesHeader);
      if (header.status == PesHeaderLength::Status::kNeedMore) {
        return true;  // the header goes on in the next packet
      }
      if (header.status == PesHeaderLength::Status::kInvalid || header.stream_id < kVideoStreamId ||
          header.stream_id > kLastVideoStreamId || header.scrambled) {
        pes_ = Pes::kWaitStart;
        Break(sink);  // this PES packet's bytes are not part of the stream read
        return true;
      }
      if (header.packet_length != 0) {
        pes_left_ = kPesPrefixBytes + uint64_t{header.packet_length} - header.length;
      }
      if (header.length > pes_header_fill_) {
        pes_ = Pes::kSkipHeader;
        pes_skip_ = header.length - pes_header_fill_;
        return true;
      }
      used = header.length - before;
      pes_ = Pes::kPayload;
      break;
    }
    case Pes::kSkipHeader: {
      const auto skip = static_cast<uint32_t>(std::min<size_t>(count, pes_skip_));
      pes_skip_ -= skip;
      if (pes_skip_ > 0) {
        return true;
      }
      used = skip;
      pes_ = Pes::kPayload;
      break;
    }
    case Pes::kPayload:
      break;
  }
  const auto n = static_cast<size_t>(std::min<uint64_t>(count - used, pes_left_));
  if (pes_left_ != UINT64_MAX) {
    pes_left_ -= n;
    if (pes_left_ == 0) {
      pes_ = Pes::kWaitStart;  // anything after the packet's stated end is not its payload
    }
  }
  if (n == 0) {
    return true;
  }
  return sink.OnVideoBytes(payload + used, n, position + used, position);
}

void TsWalker::Break(TsPayloadSink& sink) {
  if (pes_ == Pes::kHeader || pes_ == Pes::kSkipHeader) {
    pes_ = Pes::kWaitStart;  // where the header ends is lost with the missing bytes
  }
  pes_left_ = UINT64_MAX;  // how much of a stated length is left is lost as well
  sink.OnDiscontinuity();
}

void TsWalker::FollowTables(TsPayloadSink& sink) {
  if (program_number_ == 0) {
    // Found by its packets: the program whose map names this video stream is the one to follow.
    for (const PatEntry& entry : tables_.programs()) {
      const PmtSection* map = tables_.Map(entry.program_number);
      if (map != nullptr && video_pid_ != kNoPid &&
          map->FirstVideoStream(followed_).pid == video_pid_) {
        program_number_ = entry.program_number;
        break;
      }
    }
  }
  if (program_number_ != 0) {
    if (const PmtSection* map = tables_.Map(program_number_)) {
      const uint16_t video = map->FirstVideoStream(followed_).pid;
      if (video != video_pid_) {
        video_pid_ = video;
        last_counter_ = -1;
        pes_ = Pes::kWaitStart;
        pes_left_ = UINT64_MAX;
        sink.OnDiscontinuity();
      }
      pcr_pid_ = map->pcr_pid;
    }
  }
  RebuildRoles();
}

}  // namespace quadrel
