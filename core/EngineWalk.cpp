#include "core/EngineWalk.h"

#include <algorithm>

#include "core/ProgramStream.h"

namespace quadrel {
namespace {

// A bare stream is walked in blocks of a MiB: one stop test and one progress report each.
constexpr uint64_t kBareBlockBytes = 1048576;
// A match's percent counts, in a program stream, one read of this size from the packet's start.
constexpr uint64_t kPacketReadBytes = 65535;
// Long searches ask once per MiB whether to stop.
constexpr uint64_t kStopPollBytes = 1048576;

bool IsStartCodePrefix(const uint8_t bytes[4]) {
  return bytes[0] == 0x00 && bytes[1] == 0x00 && bytes[2] == 0x01;
}

}  // namespace

int32_t Conversion::WalkProgramStream() {
  const uint64_t size = source_->size();
  uint64_t walk = 0;
  for (;;) {
    if (source_->failed()) {
      return RC_OPEN_FAILED;
    }
    if (hooks_.AbortRequested() || walk >= size) {
      return EndOfWalk();
    }
    hooks_.ShowWalkProgress(static_cast<uint32_t>(walk * 100 / size));
    hooks_.Pump();

    switch (SkipZeroStuffing(walk)) {
      case Search::kFound:
      case Search::kNotFound:
        break;
      case Search::kEndOfFile:
      case Search::kStopped:
        return EndOfWalk();
      case Search::kReadFailed:
        return RC_OPEN_FAILED;
    }
    if (area_search_) {
      switch (SearchStartCode(walk)) {
        case Search::kFound:
          break;
        case Search::kNotFound:
          return RC_SEARCH_LIMIT;
        case Search::kEndOfFile:
        case Search::kStopped:
          return EndOfWalk();
        case Search::kReadFailed:
          return RC_OPEN_FAILED;
      }
    }

    uint8_t code[4] = {};
    const size_t got = source_->Copy(walk, code, sizeof code);
    if (source_->failed()) {
      return RC_OPEN_FAILED;
    }
    if (got < sizeof code) {
      // 00 00 01 cut off by the end of the file ends the walk; zeros alone were stuffing above.
      return got == 3 && IsStartCodePrefix(code) ? EndOfWalk() : StreamIdError(walk, code);
    }
    if (!IsStartCodePrefix(code)) {
      return StreamIdError(walk, code);
    }

    const uint8_t stream_id = code[3];
    if (stream_id == kPackStreamId) {
      walk += PackHeaderSize(*source_, walk);
      continue;
    }
    if (stream_id == kProgramEndStreamId) {
      walk += kStartCodeBytes;  // the end code has no length field
      continue;
    }
    if (stream_id < kProgramEndStreamId) {
      // A video start code: the walk stands inside a payload.
      if (!area_search_) {
        return StreamIdError(walk, code);
      }
      walk += kStartCodeBytes;  // search on from behind it
      continue;
    }

    uint8_t length_bytes[2];
    if (source_->Copy(walk + kStartCodeBytes, length_bytes, 2) < 2) {
      return source_->failed() ? RC_OPEN_FAILED : EndOfWalk();  // cut off by the end of the file
    }
    const uint32_t length = static_cast<uint32_t>(length_bytes[0]) << 8 | length_bytes[1];
    if (stream_id == kVideoStreamId) {
      const PayloadRange payload = VideoPayload(*source_, walk, length);
      match_context_ = {walk, walk + std::min(kPacketReadBytes, size - walk)};
      const int32_t rc = Feed(payload.begin, payload.end);
      if (rc != kGoOn) {
        return rc;
      }
    }
    walk += kPacketHeadBytes + length;
  }
}

int32_t Conversion::PassBareStream() {
  const uint64_t size = source_->size();
  for (uint64_t block = 0; block < size; block += kBareBlockBytes) {
    if (hooks_.AbortRequested()) {
      return EndOfWalk();
    }
    hooks_.ShowWalkProgress(static_cast<uint32_t>(block * 100 / size));
    hooks_.Pump();
    match_context_ = {block, 0};
    const int32_t rc = Feed(block, std::min(block + kBareBlockBytes, size));
    if (rc != kGoOn) {
      return rc;
    }
  }
  return EndOfWalk();
}

Conversion::Search Conversion::SkipZeroStuffing(uint64_t& walk) {
  const int first = source_->ByteAt(walk);
  if (first != 0) {
    return source_->failed() ? Search::kReadFailed : Search::kNotFound;
  }
  if (source_->ByteAt(walk + 1) == 0x00 && source_->ByteAt(walk + 2) == 0x01) {
    return Search::kFound;  // a start code already: the usual case
  }
  uint64_t next_poll = kStopPollBytes;
  for (uint64_t position = walk;;) {
    const auto view = source_->View(position);
    if (view.empty()) {
      return source_->failed() ? Search::kReadFailed : Search::kEndOfFile;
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
    if (StopRequestedDuringSearch(position - walk, next_poll)) {
      return Search::kStopped;
    }
  }
}

Conversion::Search Conversion::SearchStartCode(uint64_t& walk) {
  // Positions walk, walk + 1, ... are tested, each by its three bytes.
  const uint64_t tests = header_search_limit_ == 0 ? 0 : header_search_limit_ - 1u;
  const uint64_t size = source_->size();
  const bool reaches_end = tests > 0 && walk + tests + 2 > size;
  const uint64_t scan_end = tests == 0 ? walk : std::min(walk + tests + 2, size);
  uint32_t zeros = 0;
  uint64_t next_poll = kStopPollBytes;
  for (uint64_t position = walk; position < scan_end;) {
    const auto view = source_->View(position, scan_end - position);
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
    if (StopRequestedDuringSearch(position - walk, next_poll)) {
      return Search::kStopped;
    }
  }
  if (reaches_end) {
    return Search::kEndOfFile;  // nothing left to walk
  }
  job_.fail_position = walk + tests;  // the first position not tested
  return Search::kNotFound;
}

bool Conversion::StopRequestedDuringSearch(uint64_t searched_bytes, uint64_t& next_poll) {
  if (searched_bytes < next_poll) {
    return false;
  }
  next_poll = searched_bytes + kStopPollBytes;
  return hooks_.AbortRequested();
}

int32_t Conversion::StreamIdError(uint64_t walk, const uint8_t bytes[4]) {
  job_.fail_position = walk + kStartCodeBytes;
  const uint8_t found[3] = {bytes[0], bytes[1], bytes[2]};
  hooks_.ShowStreamIdError(job_.fail_position, found);
  return RC_NO_START_CODE;
}

}  // namespace quadrel
