// The walker of a program stream: one decision per start code (pack, end code, packet), the
// payload of video packets handed to the sink, zero stuffing skipped, and on request a search
// forward for the next start code where none stands.
#include <algorithm>

#include "core/container/ProgramStream.h"
#include "core/container/SystemCodes.h"
#include "core/container/Walker.h"

namespace quadrel {
namespace {

// A match's percent counts, in a program stream, one read of this size from the packet's start:
// the largest packet a 16-bit length gives, so the percent shown may run ahead by one packet, as
// the progress texts always have.
constexpr uint64_t kPacketReadBytes = 65535;
// Long searches ask once per MiB whether to stop.
constexpr uint64_t kStopPollBytes = 1048576;
// A step reads at most a pack header's first 14 bytes before it hands on a payload.
constexpr size_t kStepHeadBytes = 14;

bool IsStartCodePrefix(const uint8_t bytes[4]) {
  return bytes[0] == 0x00 && bytes[1] == 0x00 && bytes[2] == 0x01;
}

class ProgramStreamWalker final : public ContainerWalker {
public:
  ProgramStreamWalker(ByteSource& source, const WalkOptions& options)
      : ContainerWalker(source), options_(options) {}

  ContainerKind kind() const override { return ContainerKind::kProgramStream; }

  WalkResult Walk(PayloadSink& sink) override;

private:
  enum class Search { kFound, kEndOfFile, kNotFound, kStopped, kReadFailed };
  // Moves `walk` past zero stuffing onto the start code that follows it. kNotFound when the
  // bytes at `walk` are not zeros followed by 00 00 01 (the walk stays).
  Search SkipZeroStuffing(PayloadSink& sink, uint64_t& walk);
  // Tests up to header_search_limit - 1 positions from `walk` for 00 00 01; kNotFound sets
  // `fail_position` to the first position not tested.
  Search SearchStartCode(PayloadSink& sink, uint64_t& walk, uint64_t& fail_position);
  // Once per MiB of a long search: whether the sink asks to stop.
  static bool StopRequestedDuringSearch(PayloadSink& sink, uint64_t searched_bytes,
                                        uint64_t& next_poll);
  // The walk fails at `walk`, whose first bytes are `bytes` (zeros past the end of the file).
  static WalkResult NoStartCode(uint64_t walk, const uint8_t bytes[4]) {
    return {WalkEnd::kNoStartCode, walk + kStartCodeBytes, {bytes[0], bytes[1], bytes[2]}};
  }

  const WalkOptions options_;
};

WalkResult ProgramStreamWalker::Walk(PayloadSink& sink) {
  const uint64_t size = source_.size();
  uint64_t walk = 0;
  for (;;) {
    if (source_.failed()) {
      return {WalkEnd::kReadFailed};
    }
    if (sink.StopRequested() || walk >= size) {
      return {};
    }
    sink.StepReached(walk);

    // The usual step: a pack header or a packet's start code and length in the stretch the source
    // holds, taken as the steps below take them.
    if (const uint8_t* head = source_.Held(walk, kStepHeadBytes);
        head != nullptr && !options_.area_search && IsStartCodePrefix(head) &&
        head[3] >= kProgramEndCode) {
      if (head[3] == kPackCode) {
        walk += PackHeaderSize(head);
        continue;
      }
      if (head[3] != kProgramEndCode) {
        const uint32_t length = static_cast<uint32_t>(head[4]) << 8 | head[5];
        if (head[3] == kVideoStreamId) {
          const PayloadRange payload = VideoPayload(source_, walk, length);
          const WalkEnd end = HandOver(sink, payload.begin, payload.end, walk,
                                       walk + std::min(kPacketReadBytes, size - walk));
          if (end != WalkEnd::kEnded) {
            return {end};
          }
        }
        walk += kPacketHeadBytes + length;
        continue;
      }
    }

    switch (SkipZeroStuffing(sink, walk)) {
      case Search::kFound:
      case Search::kNotFound:
        break;
      case Search::kEndOfFile:
      case Search::kStopped:
        return {};
      case Search::kReadFailed:
        return {WalkEnd::kReadFailed};
    }
    if (options_.area_search) {
      uint64_t fail_position = 0;
      switch (SearchStartCode(sink, walk, fail_position)) {
        case Search::kFound:
          break;
        case Search::kNotFound:
          return {WalkEnd::kSearchLimit, fail_position};
        case Search::kEndOfFile:
        case Search::kStopped:
          return {};
        case Search::kReadFailed:
          return {WalkEnd::kReadFailed};
      }
    }

    uint8_t code[4] = {};
    const size_t got = source_.Copy(walk, code, sizeof code);
    if (source_.failed()) {
      return {WalkEnd::kReadFailed};
    }
    if (got < sizeof code) {
      // 00 00 01 cut off by the end of the file ends the walk; zeros alone were stuffing above.
      return got == 3 && IsStartCodePrefix(code) ? WalkResult{} : NoStartCode(walk, code);
    }
    if (!IsStartCodePrefix(code)) {
      return NoStartCode(walk, code);
    }

    const uint8_t stream_id = code[3];
    if (stream_id == kPackCode) {
      walk += PackHeaderSize(source_, walk);
      continue;
    }
    if (stream_id == kProgramEndCode) {
      walk += kStartCodeBytes;  // the end code has no length field
      continue;
    }
    if (stream_id < kProgramEndCode) {
      // A video start code: the walk stands inside a payload.
      if (!options_.area_search) {
        return NoStartCode(walk, code);
      }
      walk += kStartCodeBytes;  // search on from behind it
      continue;
    }

    uint8_t length_bytes[2];
    if (source_.Copy(walk + kStartCodeBytes, length_bytes, 2) < 2) {
      // Cut off by the end of the file.
      return source_.failed() ? WalkResult{WalkEnd::kReadFailed} : WalkResult{};
    }
    const uint32_t length = static_cast<uint32_t>(length_bytes[0]) << 8 | length_bytes[1];
    if (stream_id == kVideoStreamId) {
      const PayloadRange payload = VideoPayload(source_, walk, length);
      // The packet is the list's buffer; a match counts its percent from one packet read on.
      const WalkEnd end = HandOver(sink, payload.begin, payload.end, walk,
                                   walk + std::min(kPacketReadBytes, size - walk));
      if (end != WalkEnd::kEnded) {
        return {end};
      }
    }
    walk += kPacketHeadBytes + length;
  }
}

ProgramStreamWalker::Search ProgramStreamWalker::SkipZeroStuffing(PayloadSink& sink,
                                                                  uint64_t& walk) {
  const int first = source_.ByteAt(walk);
  if (first != 0) {
    return source_.failed() ? Search::kReadFailed : Search::kNotFound;
  }
  if (source_.ByteAt(walk + 1) == 0x00 && source_.ByteAt(walk + 2) == 0x01) {
    return Search::kFound;  // a start code already: the usual case
  }
  uint64_t next_poll = kStopPollBytes;
  for (uint64_t position = walk;;) {
    const auto view = source_.View(position);
    if (view.empty()) {
      return source_.failed() ? Search::kReadFailed : Search::kEndOfFile;
    }
    const auto nonzero = std::find_if(view.begin(), view.end(), [](uint8_t b) { return b != 0; });
    if (nonzero != view.end()) {
      const uint64_t at = position + static_cast<uint64_t>(nonzero - view.begin());
      if (*nonzero == 0x01 && at - walk >= 2) {
        walk = at - 2;
        return Search::kFound;
      }
      return Search::kNotFound;
    }
    position += view.size();
    if (StopRequestedDuringSearch(sink, position - walk, next_poll)) {
      return Search::kStopped;
    }
  }
}

ProgramStreamWalker::Search ProgramStreamWalker::SearchStartCode(PayloadSink& sink, uint64_t& walk,
                                                                 uint64_t& fail_position) {
  // Positions walk, walk + 1, ... are tested, each by its three bytes.
  const uint32_t limit = options_.header_search_limit;
  const uint64_t tests = limit == 0 ? 0 : limit - 1u;
  const uint64_t size = source_.size();
  const bool reaches_end = tests > 0 && walk + tests + 2 > size;
  const uint64_t scan_end = tests == 0 ? walk : std::min(walk + tests + 2, size);
  uint32_t zeros = 0;
  uint64_t next_poll = kStopPollBytes;
  for (uint64_t position = walk; position < scan_end;) {
    const auto view = source_.View(position, scan_end - position);
    if (view.empty()) {
      return Search::kReadFailed;  // within the file: only a failed read ends it early
    }
    for (size_t i = 0; i < view.size(); ++i) {
      if (view[i] == 0x01 && zeros >= 2) {
        walk = position + i - 2;
        return Search::kFound;
      }
      zeros = view[i] == 0x00 ? zeros + 1 : 0;
    }
    position += view.size();
    if (StopRequestedDuringSearch(sink, position - walk, next_poll)) {
      return Search::kStopped;
    }
  }
  if (reaches_end) {
    return Search::kEndOfFile;  // nothing left to walk
  }
  fail_position = walk + tests;
  return Search::kNotFound;
}

bool ProgramStreamWalker::StopRequestedDuringSearch(PayloadSink& sink, uint64_t searched_bytes,
                                                    uint64_t& next_poll) {
  if (searched_bytes < next_poll) {
    return false;
  }
  next_poll = searched_bytes + kStopPollBytes;
  return sink.StopRequested();
}

}  // namespace

std::unique_ptr<ContainerWalker> MakeProgramStreamWalker(ByteSource& source,
                                                         const WalkOptions& options) {
  return std::make_unique<ProgramStreamWalker>(source, options);
}

}  // namespace quadrel
