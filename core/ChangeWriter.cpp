#include "core/ChangeWriter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "core/Engine.h"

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

ChangeWriter::ChangeWriter(File& file, BackupFileWriter* backup,
                           std::optional<uint8_t> implied_mask)
    : file_(file), backup_(backup), implied_mask_(implied_mask) {}

ChangeWriter::~ChangeWriter() {
  Wait();
}

bool ChangeWriter::Add(std::span<const FieldChange> changes) {
  if (failure_) {
    return false;
  }
  // The bytes of one find go into one batch, their backup lines with them.
  if (pending_count_ + changes.size() > pending_.size() && !HandOver()) {
    return false;
  }
  for (size_t k = 0; k < changes.size(); ++k) {
    const bool with_line = backup_ != nullptr && backup_->Append(changes[k], implied_mask_);
    pending_[pending_count_++] = {changes[k], k + 1 == changes.size(), with_line};
  }
  return pending_count_ < pending_.size() || HandOver();
}

std::optional<int32_t> ChangeWriter::Flush() {
  HandOver();
  Wait();
  return failure_;
}

void ChangeWriter::Wait() {
  if (batch_done_.valid()) {
    const std::optional<int32_t> rc = batch_done_.get();
    if (rc && !failure_) {
      failure_ = rc;
    }
  }
}

bool ChangeWriter::HandOver() {
  Wait();
  const size_t count = pending_count_;
  pending_count_ = 0;
  BackupFileWriter::Lines lines =
      backup_ != nullptr ? backup_->TakeQueued() : BackupFileWriter::Lines{};
  if (failure_) {
    return false;  // nothing more is recorded or changed
  }
  if (count == 0) {
    return true;
  }
  in_flight_ = pending_;
  in_flight_count_ = count;
  in_flight_lines_ = std::move(lines);
  try {
    batch_done_ = std::async(std::launch::async, [this] { return WriteBatch(); });
  } catch (const std::system_error&) {
    // No thread to be had: the batch is written here and now.
    std::promise<std::optional<int32_t>> done;
    done.set_value(WriteBatch());
    batch_done_ = done.get_future();
  }
  return true;
}

bool ChangeWriter::CutShorterThan(uint64_t position) const {
  const std::optional<uint64_t> size = file_.CurrentSize();
  return size && *size <= position;
}

std::optional<int32_t> ChangeWriter::WriteBatch() {
  // A file cut shorter meanwhile (by another program) is not made longer again by a write past
  // its end: the changes that lie beyond its end are not recorded when it was cut before the
  // commit, and not written when it was cut after; the call then ends as a failed read does.
  const std::optional<uint64_t> size = file_.CurrentSize();
  size_t count = 0;
  size_t lines = 0;
  while (count < in_flight_count_ && (!size || in_flight_[count].change.position < *size)) {
    lines += in_flight_[count].with_line ? 1U : 0U;
    ++count;  // changes come in file order
  }
  bool cut = count < in_flight_count_;
  KeepFirstLines(in_flight_lines_, lines);
  // Only the changes surely on record are written; the others stay as they are.
  const size_t recorded = backup_ != nullptr ? backup_->Commit(std::move(in_flight_lines_)) : 0;
  bool unrecorded = false;
  size_t line = 0;
  for (size_t i = 0; i < count; ++i) {
    const Pending& pending = in_flight_[i];
    if (pending.with_line && line++ >= recorded) {
      unrecorded = true;
      break;
    }
    if (CutShorterThan(pending.change.position)) {
      cut = true;
      break;
    }
    if (!file_.WriteAt(pending.change.position, &pending.change.value, 1)) {
      return RC_WRITE_FAILED;
    }
    ++bytes_written_;
    if (pending.ends_find) {
      ++finds_written_;
    }
  }
  // The final sync then finds little left to write back.
  file_.StartWriteBack();
  if (cut) {
    return RC_OPEN_FAILED;
  }
  if (unrecorded) {
    return RC_SIDE_CREATE;
  }
  return std::nullopt;
}

}  // namespace quadrel
