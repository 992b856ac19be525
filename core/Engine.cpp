#include "core/Engine.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/Conversion.h"
#include "core/Pairing.h"
#include "core/ProgressText.h"
#include "core/io/Clock.h"
#include "core/io/File.h"
#include "core/undo/ExistingBackupFile.h"
#include "core/undo/SideFiles.h"

namespace quadrel {

Conversion::Conversion(File& video, ConversionJob& job, EngineHooks& hooks,
                       uint32_t header_search_limit, size_t read_block_size, size_t map_window_size)
    : video_(video),
      job_(job),
      hooks_(hooks),
      header_search_limit_(header_search_limit),
      listing_((job.flags & FLAG_LIST_HEADERS) != 0),
      area_search_((job.flags & FLAG_AREA_SEARCH) != 0),
      // Mapped windows where asked for and the video can be mapped. Where it is read instead, the
      // next block is read while the codec scans this one; that pays only over several blocks of
      // a whole MiB or more.
      source_(video, video.size(),
              ReadSettings{
                  read_block_size,
                  read_block_size >= kDefaultReadBlockSize && video.size() > 2 * read_block_size,
                  map_window_size}) {}

int32_t Conversion::Run() {
  int32_t rc = Prepare();
  if (rc == kGoOn) {
    WalkResult walk = walker_->Walk(*this);
    // What the stream's end ends (an SPS) is handed on now (not after a stop: the walk did not
    // reach its end); a failure met at a discontinuity, after the last payload, ends the walk as
    // one met in a payload does.
    if (walk.end == WalkEnd::kEnded &&
        (match_failure_ != 0 || (!stop_requested_ && !stream_->End(*this)))) {
      walk.end = WalkEnd::kConsumerStopped;
    }
    if (walk.end == WalkEnd::kEnded && source_.failed()) {
      walk.end = WalkEnd::kReadFailed;  // a window lost its pages after the walker last asked
    }
    // The container's own fields follow the stream's, and only a whole walk's: a stop leaves
    // them as they were.
    if (walk.end == WalkEnd::kEnded && !stop_requested_ &&
        (!TakeContainerFields() || !TakeChecksumFields())) {
      walk.end = WalkEnd::kConsumerStopped;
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
  auto opened = OpenVideo(source_, options);
  if (opened) {
    file_ = std::move(opened->file);
    stream_ = std::move(opened->video);
    walker_ = std::move(opened->walker);
  } else if (opened.error() == OpenError::kDamaged) {
    return RC_DAMAGED_STRUCTURE;
  } else if (opened.error() == OpenError::kNone && job_.pattern) {
    // A later part of a stream cut into files may begin far from its next header.
    walker_ = MakeProgramStreamWalker(source_, options);
    stream_ = MakeVideoStream(CodecId::kMpegVideo, HeadReading::kFileBytes, 0);
  } else {
    return opened.error() == OpenError::kReadFailed ? RC_OPEN_FAILED : RC_NO_SEQUENCE_HEADER;
  }
  if (stream_->has_start()) {
    job_.codec = stream_->Describe().codec;
  }
  switch (stream_->Begin({job_.target_aspect, listing_, job_.pattern}, *this)) {
    case StartRefusal::kNone:
      break;
    case StartRefusal::kNoAspectInfo:
      return RC_NO_ASPECT_INFO;
    case StartRefusal::kExtendedSar:
      return RC_EXTENDED_SAR;
    case StartRefusal::kEmulationPrevention:
      return RC_EMULATION_PREVENTION;
    case StartRefusal::kTargetRange:
      return RC_TARGET_RANGE;
  }
  if (file_ && !listing_ &&
      !file_->ShowsTarget(PlanAspectFields(*file_, *stream_, job_.target_aspect))) {
    return RC_NO_CONTAINER_ROOM;
  }
  if (const auto pattern = stream_->pattern()) {
    job_.pattern = pattern;
  }
  const int32_t rc = PrepareSideFiles();
  if (rc != kGoOn) {
    return rc;
  }
  start_tick_ = TickCount();
  return kGoOn;
}

int32_t Conversion::PrepareSideFiles() {
  const std::optional<std::string> base = job_.side_file_base.empty()
                                              ? BuildSideFilePath(job_.path)
                                              : std::optional<std::string>(job_.side_file_base);
  if (!base) {
    return RC_SIDE_NAME;
  }
  if (listing_) {
    return list_.Create(*base + kHeaderListFileExtension, job_.path, stream_->ListTitle())
               ? kGoOn
               : RC_SIDE_CREATE;
  }
  const std::string backup_path = *base + kBackupFileExtension;
  job_.backup_path = backup_path;
  // The name as it stands: a wildcard pattern must not take another file's backup for this one.
  if (File::NameExists(backup_path)) {
    const int32_t rc = ContinueBackupFile(backup_path);
    if (rc != kGoOn) {
      return rc;
    }
  } else {
    if (!backup_.Create(backup_path, stream_->FirstLineByte())) {
      return RC_SIDE_CREATE;
    }
    backup_created_ = true;
  }
  writer_.emplace(video_, backup_created_ || backup_continued_ ? &backup_ : nullptr,
                  stream_->ImpliedFieldMask());
  return kGoOn;
}

int32_t Conversion::ContinueBackupFile(const std::string& backup_path) {
  const ExistingBackupFile existing =
      ExistingBackupFile::Check(video_, BackupRecord{backup_path, std::nullopt});
  if (!existing.of_this_video()) {
    return BackupRefusal(existing.verdict());
  }
  RemoveLeftoverBackupTemp(backup_path);  // of a conversion killed before its first match
  backup_continued_ = backup_.Continue(existing);
  return kGoOn;
}

bool Conversion::TakeContainerFields() {
  if (!file_) {
    return true;
  }
  const AspectPlan plan = PlanAspectFields(*file_, *stream_, job_.target_aspect);
  for (const ContainerField& field : file_->AspectFields(plan)) {
    if (listing_) {
      if (!list_.AppendLine(ContainerFieldListLine(field))) {
        match_failure_ = RC_SIDE_CREATE;
        return false;
      }
      continue;
    }
    if (!WriteField(field)) {
      return false;
    }
  }
  return true;
}

bool Conversion::TakeChecksumFields() {
  if (!file_ || listing_ || changed_.empty()) {
    return true;
  }
  std::sort(changed_.begin(), changed_.end(),
            [](const FieldChange& a, const FieldChange& b) { return a.position < b.position; });
  const std::vector<ContainerField> fields = file_->ChecksumFields(changed_);
  if (source_.failed()) {
    match_failure_ = RC_OPEN_FAILED;
    return false;
  }
  return std::all_of(fields.begin(), fields.end(),
                     [this](const ContainerField& field) { return WriteField(field); });
}

bool Conversion::WriteField(const ContainerField& field) {
  std::vector<FieldChange> changes;
  AppendFieldChanges(field, changes);
  // Each field's bytes go into one batch, their backup lines with them.
  if (!changes.empty() && !writer_->Add(changes)) {
    match_failure_ = *writer_->failure();
    return false;
  }
  changed_.insert(changed_.end(), changes.begin(), changes.end());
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
  percent_position_ = piece.percent_position;
  // A failure met at a discontinuity stops the walk here.
  return match_failure_ == 0 && stream_->Feed(piece, *this);
}

bool Conversion::OnPayloadRun(std::span<const PayloadPiece> run) {
  percent_position_ = run.empty() ? std::nullopt : run.front().percent_position;
  return match_failure_ == 0 && stream_->FeedRun(run, *this);
}

void Conversion::OnDiscontinuity() {
  stream_->Break(*this);  // nothing is pieced together across the gap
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
  // The finds before a failure or a stop are on record: their bytes change as well.
  if (writer_) {
    if (const std::optional<int32_t> failure = writer_->Flush(); failure && rc >= 0) {
      rc = *failure;
    }
  }
  if (!list_.Close() && rc >= 0) {
    rc = RC_SIDE_CREATE;  // lines of the list not written
  }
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
  if (writer_ && writer_->bytes_written() > 0 && !video_.Sync() && rc >= 0) {
    rc = RC_WRITE_FAILED;
  }
  job_.headers_changed = writer_ ? writer_->finds_written() : headers_listed_;
  return rc;
}

bool Conversion::OnSite(const AspectSite& site) {
  if (source_.failed()) {
    // The bytes of a window that lost its pages read as zeros: no find among them counts.
    match_failure_ = RC_OPEN_FAILED;
    return false;
  }
  if (site.kind == AspectSite::Kind::kUnread) {
    ++headers_left_;  // it may be one of the stream's, left as it was
    return true;
  }
  ReportFind(site.position, site.list_line);
  if (listing_) {
    if (!list_.AppendLine(site.list_line)) {
      match_failure_ = RC_SIDE_CREATE;
      return false;
    }
    ++headers_listed_;
    return true;
  }
  if (site.kind == AspectSite::Kind::kLeft) {
    ++headers_left_;
    return true;
  }
  // Each change's line reaches the backup file with its batch, before the batch's bytes change.
  const std::span<const FieldChange> changes(site.changes.data(), site.change_count);
  if (!writer_->Add(changes)) {
    match_failure_ = *writer_->failure();
    return false;
  }
  if (file_) {
    changed_.insert(changed_.end(), changes.begin(), changes.end());
  }
  return true;
}

size_t Conversion::CopyAside(uint64_t position, uint8_t* out, size_t count) {
  return source_.CopyAside(position, out, count);
}

void Conversion::ReportFind(uint64_t position, const std::string& list_line) {
  const uint64_t percent_position = percent_position_.value_or(position);
  const float percent = MatchPercent(percent_position, source_.size());
  const uint32_t elapsed_seconds = (TickCount() - start_tick_) / 1000;
  hooks_.ShowMatchProgress(percent, FormatStatusText(percent, job_.progress_words),
                           FormatTimeText(percent, elapsed_seconds, job_.progress_words),
                           list_line);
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
