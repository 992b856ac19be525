// Inside the rewrite engine: one conversion (or listing) of one file, as a handful of steps.
// Engine.cpp holds preparation, the work at a match and the end; EngineWalk.cpp the walk of a
// program stream, the pass over a bare stream and the searches for start codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/ByteSource.h"
#include "core/Engine.h"
#include "core/HeaderMatcher.h"
#include "core/LargeFile.h"
#include "core/SideFiles.h"

namespace quadrel {

class Conversion final : public MatchSink {
public:
  Conversion(ConversionJob& job, EngineHooks& hooks, uint32_t header_search_limit,
             size_t read_block_size);
  ~Conversion() override;
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // Prepares, walks or passes the file, and ends: the RC_ code of the call.
  int32_t Run();

private:
  // Not an RC_ code: the step went well and the call goes on.
  static constexpr int32_t kGoOn = 2;

  // Opens the video, finds the pattern, prepares the side files.
  int32_t Prepare();
  int32_t WalkProgramStream();
  int32_t PassBareStream();
  // Closes side files and video (syncing what was written) and settles the result.
  int32_t Finish(int32_t rc);
  // The result of a walk that reached the end of the file or was stopped.
  int32_t EndOfWalk() const;

  enum class Search { kFound, kEndOfFile, kNotFound, kStopped, kReadFailed };
  // Moves `walk` past zero stuffing onto the start code that follows it. kNotFound when the
  // bytes at `walk` are not zeros followed by 00 00 01 (the walk stays).
  Search SkipZeroStuffing(uint64_t& walk);
  // Tests up to header_search_limit - 1 positions from `walk` for 00 00 01.
  Search SearchStartCode(uint64_t& walk);
  // Once per MiB of a long search: whether the user asked to stop.
  bool StopRequestedDuringSearch(uint64_t searched_bytes, uint64_t& next_poll);
  // Fails the walk at `walk`, whose first bytes are `bytes` (zeros past the end of the file).
  int32_t StreamIdError(uint64_t walk, const uint8_t bytes[4]);
  // Feeds the file's bytes [begin, end) to the matcher.
  int32_t Feed(uint64_t begin, uint64_t end);
  // Writes the new bytes of the matches collected so far, after one sync has put their positions
  // on the storage device: kGoOn, or the RC_ code of the sync or write that failed (the bytes
  // from there on stay as they are).
  int32_t WriteBatch();

  bool OnMatch(const HeaderMatch& match) override;

  ConversionJob& job_;
  EngineHooks& hooks_;
  const uint32_t header_search_limit_;
  const size_t read_block_size_;
  const bool listing_;
  const bool area_search_;

  LargeFile video_;
  bool video_open_ = false;
  std::optional<ByteSource> source_;
  std::optional<HeaderMatcher> matcher_;
  bool bare_stream_ = false;
  BackupFileWriter backup_;
  bool backup_created_ = false;
  HeaderListWriter list_;
  uint32_t start_tick_ = 0;
  uint64_t bytes_written_ = 0;
  int32_t match_failure_ = 0;

  // The byte changes waiting for their batch: each position is in the backup file already (handed
  // to the operating system), and the whole batch is synced once before its bytes are written, so
  // that the backup file reaches the disk before the bytes it guards without a sync per header.
  struct PendingWrite {
    uint64_t position = 0;
    uint8_t byte = 0;
  };
  static constexpr size_t kWriteBatch = 256;
  std::array<PendingWrite, kWriteBatch> pending_{};
  size_t pending_count_ = 0;

  // What a match needs to know about the bytes being fed.
  struct MatchContext {
    uint64_t buffer_start = 0;      // the packet's first byte, or the bare stream's MiB block
    uint64_t percent_position = 0;  // program stream: the packet plus one packet read
  } match_context_;
};

}  // namespace quadrel
