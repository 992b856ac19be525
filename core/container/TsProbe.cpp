/*
 * Finds which video stream of a transport stream to follow, then reads its head and its clock
 * references. DetectTransportStreamFile yields the layout, FindVideoStream turns it into a
 * TsVideoStream, and WalkTsHead and FindLastPcr walk the file by that stream. During the search
 * the tables see a packet first; one they decline goes to PesScan, whose finds count only once the
 * head has ended without a choice from the tables. The two walks report to a sink, which keeps the
 * state they are after.
 */
#include "core/container/TsProbe.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "core/container/SystemCodes.h"
#include "core/container/TsTables.h"

namespace quadrel {
namespace {

// The longest header in MPEG-2 syntax: 9 fixed bytes plus a one-byte length of at most 255, so
// 264.
constexpr uint32_t kMaxPesHeader = 9 + 255;

// The head is measured from the first sync byte, not from position 0: with first_sync 4 it ends at
// 4194308, or at the end of a shorter file.
uint64_t HeadEnd(const ByteSource& source, const TsLayout& layout) {
  return std::min(source.size(), layout.first_sync + kTsHeadBytes);
}

// Hands, for want of tables, the payload of each PID's video PES packets to a recogniser, and
// keeps the PIDs it took for video in the order it did.
class PesScan {
public:
  // One state for each value of a 13-bit PID, so a PID indexes the array directly. When the
  // allocation fails the pointer is null, Take ignores its packets and the search rests on the
  // tables alone.
  explicit PesScan(CodecRecogniser& recogniser)
      : recogniser_(recogniser), pids_(new (std::nothrow) PidState[8192]) {}

  // Takes a packet of a PID that carries no table.
  void Take(const TsPacketHeader& header, const uint8_t* packet, size_t available) {
    if (!pids_ || !header.has_payload() || header.scrambling != 0 ||
        header.payload_offset >= available) {
      return;
    }
    PidState& pid = pids_[header.pid];
    if (pid.recognised) {
      return;
    }
    // An equal counter marks a repeated packet, whose bytes must not be fed twice.
    const int counter = header.continuity_counter;
    if (pid.last_counter >= 0 && counter == pid.last_counter) {
      return;
    }
    // The counter has four bits: after 15 the next is (15 + 1) & 0x0F = 0, which is no gap.
    const bool gap = pid.last_counter >= 0 && counter != ((pid.last_counter + 1) & 0x0F);
    pid.last_counter = static_cast<int8_t>(counter);
    const uint8_t* payload = packet + header.payload_offset;
    const size_t count = available - header.payload_offset;
    size_t from = 0;
    bool restart = gap;
    if (header.payload_unit_start) {
      const PesHeaderLength pes = MeasurePesHeader(payload, count, kMaxPesHeader);
      // Decided at the start of a PES packet and kept for the packets that continue it. A header
      // that does not end within this payload leaves the PID out until its next start.
      pid.video = pes.status == PesHeaderLength::Status::kComplete && pes.length <= count &&
                  pes.stream_id >= kVideoStreamId && pes.stream_id <= kLastVideoStreamId &&
                  !pes.scrambled;
      // This may exceed `count` or come from an incomplete header, but then `video` is false and
      // the return below comes before `from` is used.
      from = pes.length;
      restart = true;
    }
    if (!pid.video) {
      return;
    }
    const CodecId codec = recogniser_.Feed(header.pid, restart, {payload + from, count - from});
    if (codec != CodecId::kNone) {
      // From here on the PID's packets are skipped, so a PID enters found_ at most once.
      pid.recognised = true;
      found_.push_back({header.pid, codec});
    }
  }

  struct Found {
    uint16_t pid = kNoPid;
    CodecId codec = CodecId::kNone;
  };
  const std::vector<Found>& found() const { return found_; }

private:
  struct PidState {
    // -1 until a first packet is taken, so that packet counts neither as a repeat nor as a gap.
    int8_t last_counter = -1;
    bool video = false;
    bool recognised = false;
  };
  CodecRecogniser& recogniser_;
  std::unique_ptr<PidState[]> pids_;
  std::vector<Found> found_;
};

// Feeds the head's video payload to a codec's head, and notes the program's first clock.
class HeadSink final : public TsPayloadSink {
public:
  HeadSink(VideoStream& video, TsHead& head) : video_(video), head_(head) {}

  bool OnVideoBytes(const uint8_t* data, size_t count, uint64_t position,
                    uint64_t payload_start) override {
    if (!video_.head_settled()) {
      video_.FeedHead({{data, count}, position, payload_start, std::nullopt});
    }
    // The walk has to go on after the head is settled if no clock reference has come yet, and the
    // other way round.
    return !Done();
  }
  void OnDiscontinuity() override {
    if (!video_.head_settled()) {
      video_.BreakHead();  // nothing is pieced together across the gap
    }
  }
  void OnPcr(uint64_t pcr) override {
    if (!head_.first_pcr) {
      head_.first_pcr = pcr;
    }
  }
  // Nothing more to learn from the head.
  bool Done() const { return video_.head_settled() && head_.first_pcr; }

private:
  VideoStream& video_;
  TsHead& head_;
};
// Lets the walk run to its end and overwrites `last` at each clock reference, so the final one
// remains.
class LastPcrSink final : public TsPayloadSink {
public:
  bool OnVideoBytes(const uint8_t*, size_t, uint64_t, uint64_t) override { return true; }
  void OnDiscontinuity() override {}
  void OnPcr(uint64_t pcr) override { last = pcr; }
  std::optional<uint64_t> last;
};

}  // namespace

TsSearch FindVideoStream(ByteSource& source, TsLayout layout, CodecSet followed,
                         CodecRecogniser& recogniser, TsVideoStream& stream) {
  stream = TsVideoStream{};
  stream.layout = layout;
  stream.followed = followed;
  ProgramTables tables;
  PesScan scan(recogniser);
  const auto chosen = [&](const ProgramChoice& choice) {
    stream.program_number = choice.program_number;
    stream.video_pid = choice.video_pid;
    stream.pcr_pid = choice.pcr_pid;
    stream.stream_type = choice.stream_type;
    stream.codec = CodecOfStreamType(choice.stream_type);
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
    // The packets of the head are used up; what was gathered is judged below.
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
    // The choice depends on the tables alone, so it is made again only when their change count
    // moves.
    if (tables.changes() != changes) {
      changes = tables.changes();
      // Not final: if programs 1 and 2 are listed and the map of 2 comes first, this waits for the
      // map of 1, so that the order of the maps in the file does not decide.
      const ProgramChoice choice = ChooseProgram(tables, false, followed);
      if (choice.status == ProgramChoice::Status::kChosen) {
        return chosen(choice);
      }
    }
  }
  // Now final: programs whose maps never came are passed over instead of waited for.
  const ProgramChoice choice = ChooseProgram(tables, true, followed);
  if (choice.status == ProgramChoice::Status::kChosen) {
    return chosen(choice);
  }
  // No map lists such video (or none was seen): a stream whose bytes show it is taken all the
  // same, as some muxers list such video as private data; never one whose map names another
  // codec. Its clock is the one of a program that lists it, else its own.
  for (const PesScan::Found& found : scan.found()) {
    if (ListedCodec(tables, found.pid) != CodecId::kNone || !followed.contains(found.codec)) {
      continue;
    }
    stream.video_pid = found.pid;
    // Stands unless a map below lists the PID. On this path program_number and stream_type keep
    // the values of the reset above.
    stream.pcr_pid = found.pid;
    stream.codec = found.codec;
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
  stream.other_codec = FirstOtherCodec(tables, followed);
  return TsSearch::kNotFound;
}

TsSearch WalkTsHead(ByteSource& source, const TsVideoStream& stream, VideoStream& video,
                    TsHead& head) {
  // Reset before the sink is made, as the sink writes first_pcr through its reference.
  head = TsHead{};
  HeadSink sink(video, head);
  TsWalker walker(source, stream);
  const uint64_t head_end = HeadEnd(source, stream.layout);
  const TsWalker::End end = walker.Walk(stream.layout.first_sync, head_end, true, sink);
  head.counts = walker.counts();
  if (end == TsWalker::End::kReadFailed) {
    return TsSearch::kReadFailed;
  }
  if (!video.head_settled()) {
    // True only if the file itself ended here. A head cut off by the 4 MiB limit is not the end of
    // the video.
    video.EndHead(end == TsWalker::End::kEndOfFile && head_end == source.size());
  }
  return video.has_start() ? TsSearch::kFound : TsSearch::kNotFound;
}

std::optional<uint64_t> FindLastPcr(ByteSource& source, const TsVideoStream& stream, uint64_t from,
                                    uint64_t to) {
  LastPcrSink sink;
  TsWalker walker(source, stream);
  // The first sync byte is a known packet start; a later `from` may fall inside a packet, so the
  // walk is told that it is not in step.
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
  // failed() covers the byte reads above; a copy shorter than asked also gives up.
  if (source.failed() || source.Copy(0, head.data(), head.size()) < head.size()) {
    return std::nullopt;
  }
  return DetectTransportStream(head.data(), head.size());
}

// For example, 54000000 ticks apart is 2.0 seconds.
double PcrSeconds(uint64_t first, uint64_t last) {
  return static_cast<double>(PcrDistance(first, last)) / kPcrTicksPerSecond;
}

}  // namespace quadrel
