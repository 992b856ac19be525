// Inside the rewrite engine: one conversion (or listing) of one file. The conversion is the
// consumer of a container walker's video payload: it feeds the header matcher, records positions
// in the backup file, writes the new bytes in batches, keeps the header list and talks to the
// front end through EngineHooks. It knows no container; Walker.h has the walkers.
#pragma once

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "core/Engine.h"
#include "core/avc/SequenceParameterSet.h"
#include "core/avc/SpsScanner.h"
#include "core/container/Walker.h"
#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "core/mpeg/HeaderMatcher.h"
#include "core/undo/ExistingBackupFile.h"
#include "core/undo/SideFiles.h"

namespace quadrel {

class Conversion final : public MatchSink, public PayloadSink, private avc::SpsSink {
public:
  // `video` open for reading and writing; it stays the caller's and open.
  Conversion(File& video, ConversionJob& job, EngineHooks& hooks, uint32_t header_search_limit,
             size_t read_block_size, size_t map_window_size);
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // Prepares, walks the file, and ends: the RC_ code of the call.
  int32_t Run();

private:
  // Not an RC_ code: the step went well and the call goes on.
  static constexpr int32_t kGoOn = INT32_MAX;

  // A byte change waiting for its batch (see pending_).
  struct PendingWrite {
    uint64_t position = 0;
    uint8_t byte = 0;
    bool with_line = false;  // its line is among the batch's (not held by the backup file yet)
  };

  // Finds the container and the pattern, prepares the side files.
  int32_t Prepare();
  // Checks the file found at the backup file's name and goes on recording in it when it is this
  // video's: kGoOn, or the RC_ code that refuses the conversion.
  int32_t ContinueBackupFile(const std::string& backup_path);
  // Queues the backup line of a byte about to change at `position` when the backup file does not
  // hold that position yet; whether it did (the change then needs the line on record first).
  bool Record(uint64_t position, uint8_t former_byte,
              std::optional<uint8_t> field_mask = std::nullopt);
  // The RC_ code of a walk's end.
  int32_t WalkOutcome(const WalkResult& walk);
  // Syncs what was written, closes the side files and settles the result.
  int32_t Finish(int32_t rc);
  // The result of a walk that reached the end of the file or was stopped.
  int32_t EndOfWalk() const;
  // Hands the matches collected so far to a helper thread, which puts their positions on the
  // storage device and then writes their new bytes while the walk goes on (one batch at a time:
  // the one before must have ended). kGoOn, or the RC_ code of the batch before when it failed;
  // the batch collected is then dropped, its bytes stay as they are.
  int32_t HandOverBatch();
  // Waits for the batch in flight: kGoOn, or its RC_ code.
  int32_t WaitForBatch();

  bool OnMatch(const HeaderMatch& match) override;

  // H.264 (ConversionAvc.cpp): the target checked against the first SPS; kGoOn or the RC_ code
  // that refuses the file.
  int32_t PrepareAvc(const FirstSps& first);
  // Each SPS of the stream: matched by its coded size, listed or changed.
  bool OnSps(const avc::SpsUnit& unit) override;
  // HandOverBatch for a match: false when the batch before failed (match_failure_ says why).
  bool HandOverForMatch();
  // The progress report of a match at `position`, with its header list line.
  void ReportMatch(uint64_t position, const std::string& list_line);

  bool OnPayload(const PayloadPiece& piece) override;
  void OnDiscontinuity() override;
  bool StopRequested() override;
  void StepReached(uint64_t position) override;

  File& video_;
  ConversionJob& job_;
  EngineHooks& hooks_;
  const uint32_t header_search_limit_;
  const bool listing_;
  const bool area_search_;

  ByteSource source_;
  std::unique_ptr<ContainerWalker> walker_;
  VideoCodec codec_ = VideoCodec::kMpegVideo;
  std::optional<HeaderMatcher> matcher_;
  // H.264: the SPS finder, the first SPS's coded size, the SPS left as they were.
  avc::SpsScanner sps_scanner_;
  avc::PictureSize coded_size_;
  uint64_t headers_left_ = 0;
  bool stop_requested_ = false;  // the front end asked the walk to stop
  BackupFileWriter backup_;
  bool backup_created_ = false;
  // The video's backup file found there, gone on with: the positions it holds are not recorded
  // again.
  ExistingBackupFile existing_backup_;
  bool backup_continued_ = false;
  HeaderListWriter list_;
  uint32_t start_tick_ = 0;
  uint64_t bytes_written_ = 0;
  int32_t match_failure_ = 0;

  // The byte changes waiting for their batch: each position is in the backup file already (handed
  // to the operating system), and the whole batch is synced once before its bytes are written, so
  // that the backup file reaches the disk before the bytes it guards without a sync per header.
  static constexpr size_t kWriteBatch = 256;
  using Batch = std::array<PendingWrite, kWriteBatch>;
  Batch pending_{};
  size_t pending_count_ = 0;
  // The batch being written by the helper thread: its bytes, its backup lines, its answer.
  Batch in_flight_{};
  size_t in_flight_count_ = 0;
  BackupFileWriter::Lines in_flight_lines_;
  std::future<int32_t> batch_done_;

  // Writes the batch in flight: its positions committed, then the bytes of those committed.
  int32_t WriteBatch();
  // True when the video is now shorter than `position` + 1 (cut by another program).
  bool CutShorterThan(uint64_t position) const;

  // The walk's whole-number percent, and the positions [from, until) that give it.
  uint64_t walk_percent_ = 0;
  uint64_t walk_percent_from_ = 1;
  uint64_t walk_percent_until_ = 0;

  // The context of the payload piece being fed.
  uint64_t buffer_start_ = 0;
  std::optional<uint64_t> percent_position_;
};

}  // namespace quadrel
