#include "core/Engine.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/ByteSource.h"
#include "core/Clock.h"
#include "core/EngineWalk.h"
#include "core/HeaderMatcher.h"
#include "core/LargeFile.h"
#include "core/ProgressText.h"
#include "core/SideFiles.h"

namespace quadrel {
namespace {

// The first sequence header must lie complete within the file's first MiB.
constexpr uint64_t kFirstHeaderSearchBytes = 1048576;
constexpr uint32_t kSequenceHeaderStartCode = 0x000001B3;
constexpr size_t kPatternBytes = 8;

// Where the first sequence header starts within the first `limit` bytes, if it lies complete
// there. A failed read shows in source.failed().
std::optional<uint64_t> FindFirstSequenceHeader(ByteSource& source, uint64_t limit) {
  uint32_t state = 0xFFFFFFFF;
  for (uint64_t position = 0; position < limit;) {
    const auto view = source.View(position, limit - position);
    if (view.empty()) {
      return std::nullopt;
    }
    for (size_t i = 0; i < view.size(); ++i) {
      state = (state << 8) | view[i];
      if (state == kSequenceHeaderStartCode) {
        const uint64_t start = position + i - 3;
        if (start + kPatternBytes > limit) {
          return std::nullopt;  // cut off: no later header can be complete either
        }
        return start;
      }
    }
    position += view.size();
  }
  return std::nullopt;
}

// A name that a wildcard search could match with other files.
bool HasWildcards(const std::string& path) {
  return path.find_first_of("*?[") != std::string::npos;
}

// Whether a file of exactly this name exists. PathExists also matches wildcard patterns, which
// would take another file's backup for this video's.
bool SideFileExists(const std::string& path) {
  if (PathExists(path.c_str()) != 0) {
    return false;
  }
  if (!HasWildcards(path)) {
    return true;
  }
  LargeFile probe;
  if (Open(probe, path.c_str(), AccessMode::kRead) != 0) {
    return false;
  }
  Close(probe);
  return true;
}

}  // namespace

Conversion::Conversion(ConversionJob& job, EngineHooks& hooks, uint32_t header_search_limit,
                       size_t read_block_size)
    : job_(job),
      hooks_(hooks),
      header_search_limit_(header_search_limit),
      read_block_size_(read_block_size),
      listing_((job.flags & FLAG_LIST_HEADERS) != 0),
      area_search_((job.flags & FLAG_AREA_SEARCH) != 0) {}

Conversion::~Conversion() {
  if (video_open_) {
    Close(video_);
  }
}

int32_t Conversion::Run() {
  int32_t rc = Prepare();
  if (rc == kGoOn) {
    rc = bare_stream_ ? PassBareStream() : WalkProgramStream();
  }
  return Finish(rc);
}

int32_t Conversion::Prepare() {
  if (Open(video_, job_.path.c_str(), AccessMode::kReadWrite) != 0) {
    return RC_OPEN_FAILED;
  }
  video_open_ = true;
  source_.emplace(video_, video_.size, read_block_size_);
  if (!source_->Allocate()) {
    return RC_READ_BUFFER;
  }

  const uint64_t limit = std::min<uint64_t>(video_.size, kFirstHeaderSearchBytes);
  const std::optional<uint64_t> first = FindFirstSequenceHeader(*source_, limit);
  if (source_->failed()) {
    return RC_OPEN_FAILED;
  }
  if (!first) {
    return RC_NO_SEQUENCE_HEADER;
  }
  std::array<uint8_t, kPatternBytes> pattern{};
  if (source_->Copy(*first, pattern.data(), pattern.size()) != pattern.size()) {
    return RC_OPEN_FAILED;
  }
  bare_stream_ = *first == 0;

  const std::optional<std::string> base = BuildSideFilePath(job_.path);
  if (!base) {
    return RC_SIDE_NAME;
  }
  if (listing_) {
    if (!list_.Create(*base + kHeaderListFileExtension, job_.path)) {
      return RC_SIDE_CREATE;
    }
  } else {
    const std::string backup_path = *base + kBackupFileExtension;
    if (!SideFileExists(backup_path)) {
      // Its first line: byte 7 of the first header as found, aspect and frame-rate code.
      if (!backup_.Create(backup_path, pattern[7])) {
        return RC_SIDE_CREATE;
      }
      backup_created_ = true;
    }
  }
  matcher_.emplace(pattern);  // from here on byte 7 counts with its frame_rate_code only
  start_tick_ = TickCount();
  return kGoOn;
}

int32_t Conversion::EndOfWalk() const {
  return backup_created_ ? RC_BACKUP_CREATED : RC_DONE;
}

int32_t Conversion::Finish(int32_t rc) {
  // The matches before a failure or a stop are on record: their bytes change as well.
  const int32_t batch_rc = WriteBatch();
  if (batch_rc != kGoOn && rc >= 0) {
    rc = batch_rc;
  }
  list_.Close();
  if (backup_created_) {
    const bool finished = backup_.Finish();
    if (backup_.removed()) {
      if (rc == RC_BACKUP_CREATED) {
        rc = RC_DONE;  // nothing changed, and no backup file is left behind
      }
    } else if (!finished && rc >= 0) {
      rc = RC_SIDE_CREATE;  // positions not safely on the storage device
    }
  }
  if (video_open_) {
    if (bytes_written_ > 0 && Sync(video_) != 0 && rc >= 0) {
      rc = RC_WRITE_FAILED;
    }
    Close(video_);
    video_open_ = false;
  }
  return rc;
}

bool Conversion::OnMatch(const HeaderMatch& match) {
  // The header's own byte 7 goes with its position: matching headers need not all carry the
  // first one's aspect code, and the restore must give each its own back.
  if (backup_created_ && !backup_.AppendPosition(match.position, match.header_bytes[3])) {
    match_failure_ = RC_SIDE_CREATE;  // not on record: the byte stays as it is
    return false;
  }
  std::string list_line;
  if (listing_) {
    // The four bytes of the current buffer (the packet, or the MiB block of a bare stream) that
    // end at the matched byte; fewer when the buffer starts later.
    std::array<uint8_t, 4> buffer_bytes{};
    size_t count = 0;
    if (match.position >= match_context_.buffer_start + 3) {
      count = source_->CopyAside(match.position - 3, buffer_bytes.data(), 4);
    }
    list_line = FormatHeaderListLine(match.position, match.header_bytes,
                                     std::span<const uint8_t>(buffer_bytes.data(), count));
  }
  const uint64_t percent_position = bare_stream_ ? match.position : match_context_.percent_position;
  const float percent = MatchPercent(percent_position, video_.size);
  const uint32_t elapsed_seconds = (TickCount() - start_tick_) / 1000;
  hooks_.ShowMatchProgress(percent, FormatStatusText(percent),
                           FormatTimeText(percent, elapsed_seconds), list_line);
  if (listing_) {
    if (!list_.AppendLine(list_line)) {
      match_failure_ = RC_SIDE_CREATE;
      return false;
    }
    return true;
  }
  // The target in the high four bits, the header's own frame_rate_code in the low four.
  const auto target = static_cast<uint32_t>(job_.target_aspect);
  const auto byte = static_cast<uint8_t>(((target << 4) & 0xF0) | (match.header_bytes[3] & 0x0F));
  pending_[pending_count_++] = {match.position, byte};
  if (pending_count_ == pending_.size()) {
    const int32_t rc = WriteBatch();
    if (rc != kGoOn) {
      match_failure_ = rc;
      return false;
    }
  }
  return true;
}

int32_t Conversion::WriteBatch() {
  const size_t count = pending_count_;
  pending_count_ = 0;
  if (count == 0) {
    return kGoOn;
  }
  if (backup_created_ && !backup_.Commit()) {
    return RC_SIDE_CREATE;  // not surely on the disk: the bytes stay as they are
  }
  for (size_t i = 0; i < count; ++i) {
    const auto position = static_cast<int64_t>(pending_[i].position);
    // A seek that did not arrive would put the byte somewhere else.
    if (Seek(video_, position, SeekOrigin::kBegin) != position ||
        Write(video_, &pending_[i].byte, 1) != 1) {
      return RC_WRITE_FAILED;
    }
    ++bytes_written_;
  }
  return kGoOn;
}

int32_t Conversion::Feed(uint64_t begin, uint64_t end) {
  for (uint64_t position = begin; position < end;) {
    const auto view = source_->View(position, end - position);
    if (view.empty()) {
      return RC_OPEN_FAILED;  // the range lies within the file: only a failed read ends it
    }
    if (!matcher_->Feed(view.data(), view.size(), position, *this)) {
      return match_failure_;
    }
    position += view.size();
  }
  return kGoOn;
}

int32_t RewriteAspect(ConversionJob& job, EngineHooks& hooks, uint32_t header_search_limit,
                      size_t read_block_size) {
  Conversion conversion(job, hooks, header_search_limit, read_block_size);
  return conversion.Run();
}

}  // namespace quadrel
