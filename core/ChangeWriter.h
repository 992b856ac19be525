// The one path every change takes to the disk, whatever its field: a stream header's, a parameter
// set's, a container's. Changes are collected in batches; each batch's backup lines are put on the
// storage device (one write, one sync) before any byte of the batch is written, so that no byte
// changes without its record, while a sync per change would make a conversion of thousands of
// headers crawl. A batch is written by a helper thread while the caller goes on collecting the
// next one (one batch at a time).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <future>
#include <optional>
#include <span>

#include "core/io/File.h"
#include "core/media/FieldChange.h"
#include "core/undo/SideFiles.h"

namespace quadrel {

class ChangeWriter {
public:
  // `file` open for reading and writing. `backup` records each change before it is written
  // (`implied_mask`: the field a line of one or two numbers stands for in it), except one at a
  // position it held already (a backup file gone on with: BackupFileWriter::Continue); without one
  // the changes are written unrecorded (their record exists already). Both stay the caller's.
  ChangeWriter(File& file, BackupFileWriter* backup, std::optional<uint8_t> implied_mask);
  ~ChangeWriter();
  ChangeWriter(const ChangeWriter&) = delete;
  ChangeWriter& operator=(const ChangeWriter&) = delete;

  // Adds the changes of one find, which go into one batch together (at most two). False when a
  // batch before failed: nothing more is recorded or changed, and failure() says why.
  bool Add(std::span<const FieldChange> changes);
  // Hands the batch collected over and waits until every batch is written. The RC_ code of the
  // first failure, or none.
  std::optional<int32_t> Flush();

  std::optional<int32_t> failure() const { return failure_; }
  uint64_t bytes_written() const { return bytes_written_; }
  // The finds whose changes were all written.
  uint64_t finds_written() const { return finds_written_; }

private:
  static constexpr size_t kBatch = 256;
  struct Pending {
    FieldChange change;
    bool ends_find = true;   // the last change of its find
    bool with_line = false;  // its line is among the batch's (not on record before)
  };
  using Batch = std::array<Pending, kBatch>;

  // Waits for the batch in flight, then hands the one collected to the helper thread.
  bool HandOver();
  void Wait();
  // Writes the batch in flight: its lines committed, then the bytes of the changes on record (those
  // whose lines were committed, and those held before). The RC_ code of a failure, or none.
  std::optional<int32_t> WriteBatch();
  // True when the file is now shorter than `position` + 1 (cut by another program).
  bool CutShorterThan(uint64_t position) const;

  File& file_;
  BackupFileWriter* const backup_;
  const std::optional<uint8_t> implied_mask_;
  std::optional<int32_t> failure_;
  uint64_t bytes_written_ = 0;
  uint64_t finds_written_ = 0;

  // The changes waiting for their batch: each new line is queued in the backup file already.
  Batch pending_{};
  size_t pending_count_ = 0;
  // The batch being written by the helper thread: its changes, its lines, its answer.
  Batch in_flight_{};
  size_t in_flight_count_ = 0;
  BackupFileWriter::Lines in_flight_lines_;
  std::future<std::optional<int32_t>> batch_done_;
};

}  // namespace quadrel
