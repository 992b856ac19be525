#include "core/container/TsProbe.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "core/container/TsTables.h"
#include "core/mpeg/StartCodes.h"

namespace quadrel {
namespace {

constexpr uint8_t kSequenceExtensionId = 0x1;
constexpr uint32_t kMaxPesHeader = 9 + 255;

uint64_t HeadEnd(const ByteSource& source, const TsLayout& layout) {
  return std::min(source.size(), layout.first_sync + kTsHeadBytes);
}

// Looks, for want of tables, for the first PID whose video PES packets carry a sequence header
// start code.
class PesScan {
public:
  PesScan() : pids_(new (std::nothrow) PidState[8192]) {}

  // Takes a packet of a PID that carries no table; found() says whose PES first showed a
  // sequence header start code.
  void Take(const TsPacketHeader& header, const uint8_t* packet, size_t available) {
    if (!pids_ || found_ != kNoPid || !header.has_payload() || header.scrambling != 0 ||
        header.payload_offset >= available) {
      return;
    }
    PidState& pid = pids_[header.pid];
    const int counter = header.continuity_counter;
    if (pid.last_counter >= 0 && counter == pid.last_counter) {
      return;
    }
    const bool gap = pid.last_counter >= 0 && counter != ((pid.last_counter + 1) & 0x0F);
    pid.last_counter = static_cast<int8_t>(counter);
    const uint8_t* payload = packet + header.payload_offset;
    const size_t count = available - header.payload_offset;
    size_t from = 0;
    if (header.payload_unit_start) {
      const PesHeaderLength pes = MeasurePesHeader(payload, count, kMaxPesHeader);
      pid.video = pes.status == PesHeaderLength::Status::kComplete && pes.length <= count &&
                  pes.stream_id >= kVideoStreamId && pes.stream_id <= kLastVideoStreamId &&
                  !pes.scrambled;
      pid.state = 0xFFFFFFFF;
      from = pes.length;
    } else if (gap) {
      pid.state = 0xFFFFFFFF;
    }
    if (!pid.video) {
      return;
    }
    for (size_t i = from; i < count; ++i) {
      pid.state = pid.state << 8 | payload[i];
      if (pid.state == StartCode(kSequenceHeaderCode)) {
        found_ = header.pid;
        return;
      }
    }
  }
  uint16_t found() const { return found_; }

private:
  struct PidState {
    uint32_t state = 0xFFFFFFFF;
    int8_t last_counter = -1;
    bool video = false;
  };
  std::unique_ptr<PidState[]> pids_;
  uint16_t found_ = kNoPid;
};

// Gathers the first sequence header, then looks for a sequence extension after it.
class StartSink final : public TsPayloadSink {
public:
  explicit StartSink(TsVideoStart& start) : start_(start) {}

  bool OnVideoBytes(const uint8_t* data, size_t count, uint64_t, uint64_t) override {
    for (size_t i = 0; i < count; ++i, ++fed_) {
      const uint8_t byte = data[i];
      if (extension_next_) {
        start_.sequence_extension = byte >> 4 == kSequenceExtensionId;
        extension_next_ = false;
      }
      if (captured_ >= 4 && captured_ < start_.sequence_header.size()) {
        start_.sequence_header[captured_++] = byte;
      }
      state_ = state_ << 8 | byte;
      if (captured_ == 0 && state_ == StartCode(kSequenceHeaderCode)) {
        start_.sequence_header[0] = 0x00;
        start_.sequence_header[1] = 0x00;
        start_.sequence_header[2] = 0x01;
        start_.sequence_header[3] = kSequenceHeaderCode;
        start_.stream_index = fed_ - 3;
        captured_ = 4;
      } else if (has_header() && !start_.sequence_extension &&
                 state_ == StartCode(kExtensionCode)) {
        extension_next_ = true;
      }
    }
    return !Done();
  }
  void OnDiscontinuity() override {
    state_ = 0xFFFFFFFF;
    extension_next_ = false;
    if (!has_header()) {
      captured_ = 0;  // a header broken by missing bytes is no header
    }
  }
  void OnPcr(uint64_t pcr) override {
    if (!start_.first_pcr) {
      start_.first_pcr = pcr;
    }
  }
  bool has_header() const { return captured_ == start_.sequence_header.size(); }
  // Nothing more to learn from the head.
  bool Done() const { return has_header() && start_.sequence_extension && start_.first_pcr; }

private:
  TsVideoStart& start_;
  uint32_t state_ = 0xFFFFFFFF;
  uint64_t fed_ = 0;  // stream index of the next byte
  size_t captured_ = 0;
  bool extension_next_ = false;
};

class LastPcrSink final : public TsPayloadSink {
public:
  bool OnVideoBytes(const uint8_t*, size_t, uint64_t, uint64_t) override { return true; }
  void OnDiscontinuity() override {}
  void OnPcr(uint64_t pcr) override { last = pcr; }
  std::optional<uint64_t> last;
};

}  // namespace

TsSearch FindVideoStream(ByteSource& source, TsLayout layout, TsVideoStream& stream) {
  stream = TsVideoStream{};
  stream.layout = layout;
  ProgramTables tables;
  PesScan scan;
  const auto chosen = [&](const ProgramChoice& choice) {
    stream.program_number = choice.program_number;
    stream.video_pid = choice.video_pid;
    stream.pcr_pid = choice.pcr_pid;
    return TsSearch::kFound;
  };

  TsPacketReader reader(source, layout.packet_size, layout.first_sync, HeadEnd(source, layout),
                        true, nullptr);
  uint32_t changes = 0;
  for (;;) {
    TsPacketReader::Packet packet;
    const TsPacketReader::Step step = reader.Next(packet);
    if (step == TsPacketReader::Step::kReadFailed) {
      return TsSearch::kReadFailed;
    }
    if (step != TsPacketReader::Step::kPacket) {
      break;
    }
    const TsPacketHeader header = ParseTsPacketHeader(packet.bytes, packet.size);
    if (!header.valid || header.transport_error || header.pid == kNullPid) {
      continue;
    }
    if (!tables.Take(header, packet.bytes, packet.size)) {
      scan.Take(header, packet.bytes, packet.size);
      continue;
    }
    if (tables.changes() != changes) {
      changes = tables.changes();
      const ProgramChoice choice = ChooseProgram(tables, false);
      if (choice.status == ProgramChoice::Status::kChosen) {
        return chosen(choice);
      }
    }
  }
  const ProgramChoice choice = ChooseProgram(tables, true);
  if (choice.status == ProgramChoice::Status::kChosen) {
    return chosen(choice);
  }
  // No map lists MPEG-1/MPEG-2 video (or none was seen): the stream that shows a sequence header
  // is taken all the same, as some muxers list such video as private data. Its clock is the one
  // of a program that lists it, else its own.
  if (scan.found() == kNoPid) {
    return TsSearch::kNotFound;
  }
  stream.video_pid = scan.found();
  stream.pcr_pid = scan.found();
  for (const PatEntry& entry : tables.programs()) {
    const PmtSection* map = tables.Map(entry.program_number);
    if (map == nullptr) {
      continue;
    }
    for (const PmtStream& listed : map->streams) {
      if (listed.pid == stream.video_pid) {
        stream.pcr_pid = map->pcr_pid;
        return TsSearch::kFound;
      }
    }
  }
  return TsSearch::kFound;
}

TsSearch FindVideoStart(ByteSource& source, const TsVideoStream& stream, TsVideoStart& start) {
  start = TsVideoStart{};
  StartSink sink(start);
  TsWalker walker(source, stream);
  const TsWalker::End end =
      walker.Walk(stream.layout.first_sync, HeadEnd(source, stream.layout), true, sink);
  start.counts = walker.counts();
  if (end == TsWalker::End::kReadFailed) {
    return TsSearch::kReadFailed;
  }
  return sink.has_header() ? TsSearch::kFound : TsSearch::kNotFound;
}

std::optional<uint64_t> FindLastPcr(ByteSource& source, const TsVideoStream& stream, uint64_t from,
                                    uint64_t to) {
  LastPcrSink sink;
  TsWalker walker(source, stream);
  const bool in_step = from <= stream.layout.first_sync;
  walker.Walk(in_step ? stream.layout.first_sync : from, to, in_step, sink);
  return sink.last;
}

std::optional<TsLayout> DetectTransportStreamFile(ByteSource& source) {
  // Looked at in the block the walk of a program or bare stream reads first anyway.
  if (source.ByteAt(0) == 0x00 && source.ByteAt(1) == 0x00 && source.ByteAt(2) == 0x01) {
    return std::nullopt;
  }
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(source.size(), kTsDetectBytes)));
  if (source.failed() || source.Copy(0, head.data(), head.size()) < head.size()) {
    return std::nullopt;
  }
  return DetectTransportStream(head.data(), head.size());
}

double PcrSeconds(uint64_t first, uint64_t last) {
  return static_cast<double>(PcrDistance(first, last)) / kPcrTicksPerSecond;
}

}  // namespace quadrel
