#include "core/Engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>
#include <utility>

#include "core/Conversion.h"
#include "core/ProgressText.h"
#include "core/io/Clock.h"
#include "core/io/File.h"
#include "core/mpeg/HeaderMatcher.h"
#include "core/undo/SideFiles.h"

namespace quadrel {
namespace {

// Keeps the first `count` of `lines`.
void KeepFirstLines(BackupFileWriter::Lines& lines, size_t count) {
  size_t end = 0;
  for (size_t k = 0; k < count && k < lines.count; ++k) {
    end = lines.text.find(kSideFileLineEnd, end) + std::strlen(kSideFileLineEnd);
  }
  lines.text.resize(end);
  lines.count = std::min(count, lines.count);
}

}  // namespace

Conversion::Conversion(File& video, ConversionJob& job, EngineHooks& hooks,
                       uint32_t header_search_limit, size_t read_block_size, size_t map_window_size)
    : video_(video),
      job_(job),
      hooks_(hooks),
      header_search_limit_(header_search_limit),
      listing_((job.flags & FLAG_LIST_HEADERS) != 0),
      area_search_((job.flags & FLAG_AREA_SEARCH) != 0),
      // Mapped windows where the video can be mapped. Where it is read instead, the next block is
      // read while the matcher scans this one; that pays only over several blocks of a whole MiB
      // or more.
      source_(video, video.size(),
              ReadSettings{
                  read_block_size,
                  read_block_size >= kDefaultReadBlockSize && video.size() > 2 * read_block_size,
                  map_window_size}) {}

int32_t Conversion::Run() {
  int32_t rc = Prepare();
  if (rc == kGoOn) {
    WalkResult walk = walker_->Walk(*this);
    // An SPS that the file's end ends is handed on now (not after a stop: the walk did not reach
    // its end); a failure met at a discontinuity, after the last payload, ends the walk as one
    // met in a payload does.
    if (walk.end == WalkEnd::kEnded && codec_ == VideoCodec::kAvc &&
        (match_failure_ != 0 ||
         (!stop_requested_ && !sps_scanner_.Break(*this, /*end_of_stream=*/true)))) {
      walk.end = WalkEnd::kConsumerStopped;
    }
    if (walk.end == WalkEnd::kEnded && source_.failed()) {
      walk.end = WalkEnd::kReadFailed;  // a window lost its pages after the walker last asked
    }
    rc = WalkOutcome(walk);
  }
  job_.headers_left = headers_left_;
  return Finish(rc);
}

int32_t Conversion::Prepare() {
  if (!source_.Allocate()) {
    return RC_READ_BUFFER;
  }
  const WalkOptions options{area_search_, header_search_limit_};
  auto opened = OpenContainer(source_, options);
  std::array<uint8_t, 8> pattern{};
  if (opened) {
    walker_ = std::move(opened->walker);
    codec_ = opened->codec;
    pattern = opened->first_header.pattern;
  } else if (opened.error() == FirstHeaderError::kNone && job_.pattern) {
    // A later part of a stream cut into files may begin far from its next header.
    walker_ = MakeProgramStreamWalker(source_, options);
  } else {
    return opened.error() == FirstHeaderError::kReadFailed ? RC_OPEN_FAILED : RC_NO_SEQUENCE_HEADER;
  }
  uint8_t first_byte = 0;  // the backup file's first line
  if (codec_ == VideoCodec::kAvc) {
    const int32_t rc = PrepareAvc(opened->first_sps);
    if (rc != kGoOn) {
      return rc;
    }
    first_byte = opened->first_sps.reading.field[0].value;  // the first SPS's first field byte
  } else {
    if (job_.pattern) {
      pattern = *job_.pattern;
    }
    job_.pattern = pattern;
    first_byte = pattern[7];  // byte 7 of the first header as found, aspect and frame-rate code
  }

  const std::optional<std::string> base = job_.side_file_base.empty()
                                              ? BuildSideFilePath(job_.path)
                                              : std::optional<std::string>(job_.side_file_base);
  if (!base) {
    return RC_SIDE_NAME;
  }
  if (listing_) {
    if (!list_.Create(
            *base + kHeaderListFileExtension, job_.path,
            codec_ == VideoCodec::kAvc ? kParameterSetListTitle : kSequenceHeaderListTitle)) {
      return RC_SIDE_CREATE;
    }
  } else {
    const std::string backup_path = *base + kBackupFileExtension;
    job_.backup_path = backup_path;
    // The name as it stands: a wildcard pattern must not take another file's backup for this one.
    if (File::NameExists(backup_path)) {
      const int32_t rc = ContinueBackupFile(backup_path);
      if (rc != kGoOn) {
        return rc;
      }
    } else {
      if (!backup_.Create(backup_path, first_byte)) {
        return RC_SIDE_CREATE;
      }
      backup_created_ = true;
    }
  }
  if (codec_ == VideoCodec::kMpegVideo) {
    matcher_.emplace(pattern);  // from here on byte 7 counts with its frame_rate_code only
  }
  start_tick_ = TickCount();
  return kGoOn;
}

int32_t Conversion::ContinueBackupFile(const std::string& backup_path) {
  existing_backup_ = ExistingBackupFile::Check(video_, BackupRecord{backup_path, std::nullopt});
  if (!existing_backup_.of_this_video()) {
    return BackupRefusal(existing_backup_.verdict());
  }
  RemoveLeftoverBackupTemp(backup_path);  // of a conversion killed before its first match
  backup_continued_ = backup_.Continue(existing_backup_);
  return kGoOn;
}

bool Conversion::Record(uint64_t position, uint8_t former_byte, std::optional<uint8_t> field_mask) {
  if (!(backup_created_ || backup_continued_) || existing_backup_.Holds(position)) {
    return false;
  }
  backup_.AppendPosition(position, former_byte, field_mask);
  return true;
}

int32_t Conversion::WalkOutcome(const WalkResult& walk) {
  switch (walk.end) {
    case WalkEnd::kEnded:
      return EndOfWalk();
    case WalkEnd::kReadFailed:
      return RC_OPEN_FAILED;
    case WalkEnd::kNoStartCode:
      job_.fail_position = walk.fail_position;
      hooks_.ShowStreamIdError(walk.fail_position, walk.found.data());
      return RC_NO_START_CODE;
    case WalkEnd::kSearchLimit:
      job_.fail_position = walk.fail_position;
      return RC_SEARCH_LIMIT;
    case WalkEnd::kConsumerStopped:
      return match_failure_;
  }
  return RC_OPEN_FAILED;
}

bool Conversion::OnPayload(const PayloadPiece& piece) {
  buffer_start_ = piece.buffer_start;
  percent_position_ = piece.percent_position;
  if (codec_ == VideoCodec::kAvc) {
    // A failure met at a discontinuity stops the walk here.
    return match_failure_ == 0 &&
           sps_scanner_.Feed(piece.bytes.data(), piece.bytes.size(), piece.position, *this);
  }
  return matcher_->Feed(piece.bytes.data(), piece.bytes.size(), piece.position, *this);
}

void Conversion::OnDiscontinuity() {
  if (codec_ == VideoCodec::kAvc) {
    sps_scanner_.Break(*this);  // the SPS being gathered ends here, cut
    return;
  }
  matcher_->Reset();
}

bool Conversion::StopRequested() {
  stop_requested_ = hooks_.AbortRequested();
  return stop_requested_;
}

void Conversion::StepReached(uint64_t position) {
  // The whole-number percent changes a hundred times over a walk of a million steps: it is worked
  // out again only when the position leaves the range of positions that give the last one.
  if (position < walk_percent_from_ || position >= walk_percent_until_) {
    const uint64_t size = source_.size();
    walk_percent_ = position * 100 / size;
    walk_percent_from_ = (walk_percent_ * size + 99) / 100;
    walk_percent_until_ = ((walk_percent_ + 1) * size + 99) / 100;
  }
  hooks_.ShowWalkProgress(static_cast<uint32_t>(walk_percent_));
  hooks_.Pump();
}

int32_t Conversion::EndOfWalk() const {
  return backup_created_ ? RC_BACKUP_CREATED : RC_DONE;
}

int32_t Conversion::Finish(int32_t rc) {
  // The matches before a failure or a stop are on record: their bytes change as well.
  int32_t batch_rc = HandOverBatch();
  const int32_t last_rc = WaitForBatch();
  if (batch_rc == kGoOn) {
    batch_rc = last_rc;
  }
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
  if (backup_continued_) {
    if (rc == RC_DONE && backup_.positions_written() > 0) {
      rc = RC_BACKUP_APPENDED;
    }
    backup_.Finish();
  }
  if (bytes_written_ > 0 && !video_.Sync() && rc >= 0) {
    rc = RC_WRITE_FAILED;
  }
  return rc;
}

bool Conversion::OnMatch(const HeaderMatch& match) {
  if (source_.failed()) {
    // The bytes of a window that lost its pages read as zeros: no match among them counts.
    match_failure_ = RC_OPEN_FAILED;
    return false;
  }
  // The header's own byte 7 goes with its position: matching headers need not all carry the
  // first one's aspect code, and the restore must give each its own back. The line reaches the
  // file with its batch, before the batch's bytes change.
  const bool with_line = Record(match.position, match.header_bytes[3]);
  std::string list_line;
  if (listing_) {
    // The four bytes of the current buffer (the packet, or the MiB block of a bare stream) that
    // end at the matched byte; fewer when the buffer starts later.
    std::array<uint8_t, 4> buffer_bytes{};
    size_t count = 0;
    if (match.position >= buffer_start_ + 3) {
      count = source_.CopyAside(match.position - 3, buffer_bytes.data(), 4);
    }
    list_line = FormatHeaderListLine(match.position, match.header_bytes,
                                     std::span<const uint8_t>(buffer_bytes.data(), count));
  }
  ReportMatch(match.position, list_line);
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
  pending_[pending_count_++] = {match.position, byte, with_line};
  return pending_count_ < pending_.size() || HandOverForMatch();
}

void Conversion::ReportMatch(uint64_t position, const std::string& list_line) {
  const uint64_t percent_position = percent_position_.value_or(position);
  const float percent = MatchPercent(percent_position, source_.size());
  const uint32_t elapsed_seconds = (TickCount() - start_tick_) / 1000;
  hooks_.ShowMatchProgress(percent, FormatStatusText(percent, job_.progress_words),
                           FormatTimeText(percent, elapsed_seconds, job_.progress_words),
                           list_line);
}

bool Conversion::HandOverForMatch() {
  const int32_t rc = HandOverBatch();
  if (rc != kGoOn) {
    match_failure_ = rc;
    return false;
  }
  return true;
}

int32_t Conversion::HandOverBatch() {
  const int32_t before = WaitForBatch();
  const size_t count = pending_count_;
  pending_count_ = 0;
  BackupFileWriter::Lines lines = backup_.TakeQueued();
  if (before != kGoOn) {
    return before;  // nothing more is recorded or changed
  }
  if (count == 0) {
    return kGoOn;
  }
  in_flight_ = pending_;
  in_flight_count_ = count;
  in_flight_lines_ = std::move(lines);
  try {
    batch_done_ = std::async(std::launch::async, [this] { return WriteBatch(); });
  } catch (const std::system_error&) {
    // No thread to be had: the batch is written here and now.
    std::promise<int32_t> done;
    done.set_value(WriteBatch());
    batch_done_ = done.get_future();
  }
  return kGoOn;
}

int32_t Conversion::WaitForBatch() {
  if (!batch_done_.valid()) {
    return kGoOn;
  }
  return batch_done_.get();
}

bool Conversion::CutShorterThan(uint64_t position) const {
  const std::optional<uint64_t> size = video_.CurrentSize();
  return size && *size <= position;
}

int32_t Conversion::WriteBatch() {
  // A video cut shorter meanwhile (by another program) is not made longer again by a write past
  // its end: the headers that lie beyond its end are not recorded when it was cut before the
  // commit, and not changed when it was cut after; the call then ends as a failed read does.
  const std::optional<uint64_t> size = video_.CurrentSize();
  size_t count = 0;
  size_t lines = 0;
  while (count < in_flight_count_ && (!size || in_flight_[count].position < *size)) {
    lines += in_flight_[count].with_line ? 1u : 0u;
    ++count;  // positions come in file order
  }
  bool cut = count < in_flight_count_;
  KeepFirstLines(in_flight_lines_, lines);
  // Only the positions surely on the storage device get their bytes (those the backup file held
  // already, and those whose lines this commit put there); the others stay as they are.
  const size_t recorded = backup_.Commit(std::move(in_flight_lines_));
  bool unrecorded = false;
  size_t line = 0;
  for (size_t i = 0; i < count; ++i) {
    const PendingWrite& write = in_flight_[i];
    if (write.with_line && line++ >= recorded) {
      unrecorded = true;
      break;
    }
    if (CutShorterThan(write.position)) {
      cut = true;
      break;
    }
    if (!video_.WriteAt(write.position, &write.byte, 1)) {
      return RC_WRITE_FAILED;
    }
    ++bytes_written_;
  }
  // The final sync then finds little left to write back.
  video_.StartWriteBack();
  if (cut) {
    return RC_OPEN_FAILED;
  }
  return unrecorded ? RC_SIDE_CREATE : kGoOn;
}

int32_t BackupRefusal(BackupVerdict verdict) {
  switch (verdict) {
    case BackupVerdict::kOfThisVideo:
      return 0;
    case BackupVerdict::kUnreadable:
      return RC_BACKUP_UNREADABLE;
    case BackupVerdict::kNotABackupFile:
      return RC_NOT_A_BACKUP_FILE;
    case BackupVerdict::kOtherVideo:
      return RC_BACKUP_OTHER_VIDEO;
    case BackupVerdict::kVideoUnreadable:
      break;
  }
  return RC_OPEN_FAILED;
}

int32_t RewriteAspect(File& video, ConversionJob& job, EngineHooks& hooks,
                      uint32_t header_search_limit, size_t read_block_size,
                      size_t map_window_size) {
  Conversion conversion(video, job, hooks, header_search_limit, read_block_size, map_window_size);
  return conversion.Run();
}

int32_t RewriteAspect(ConversionJob& job, EngineHooks& hooks, uint32_t header_search_limit,
                      size_t read_block_size, size_t map_window_size) {
  auto video = File::Open(job.path, AccessMode::kReadWrite);
  if (!video) {
    return RC_OPEN_FAILED;
  }
  return RewriteAspect(*video, job, hooks, header_search_limit, read_block_size, map_window_size);
}

}  // namespace quadrel
