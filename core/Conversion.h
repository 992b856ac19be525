// Inside the rewrite engine: one conversion (or listing) of one file. The conversion is where a
// container's walker and a codec's stream meet: the walker hands it the video's bytes, it hands
// them to the codec's VideoStream, and each find the stream reports it records, writes (through
// the ChangeWriter) or lists, talking to the front end through EngineHooks. It knows neither a
// container nor a codec; core/Pairing.h makes the two ready.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/ChangeWriter.h"
#include "core/Engine.h"
#include "core/container/ContainerFile.h"
#include "core/container/Walker.h"
#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "core/media/VideoCodec.h"
#include "core/undo/SideFiles.h"

namespace quadrel {

class Conversion final : public PayloadSink, private SiteSink, private LookBack {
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

  // Finds the container and the video's start, checks the target, prepares the side files.
  int32_t Prepare();
  // The side files: the header list file when listing, else the backup file: a new one, or the
  // video's own found there, gone on with.
  int32_t PrepareSideFiles();
  // Checks the file found at the backup file's name and goes on recording in it when it is this
  // video's (ExistingBackupFile): kGoOn, or the RC_ code that refuses the conversion.
  int32_t ContinueBackupFile(const std::string& backup_path);
  // After a walk to the end: the container's own aspect fields changed (recorded first) or
  // listed. False when that failed (match_failure_ says why).
  bool TakeContainerFields();
  // Then the container's checksums that cover the bytes changed, put right (recorded first).
  bool TakeChecksumFields();
  // Writes `field`'s changed bytes in one batch (recorded first), kept in changed_.
  bool WriteField(const ContainerField& field);
  // The RC_ code of a walk's end.
  int32_t WalkOutcome(const WalkResult& walk);
  // Writes what was collected, syncs, closes the side files and settles the result.
  int32_t Finish(int32_t rc);
  // The result of a walk that reached the end of the file or was stopped.
  int32_t EndOfWalk() const;
  // The progress report of a find at `position`, with its header list line.
  void ReportFind(uint64_t position, const std::string& list_line);

  bool OnPayload(const PayloadPiece& piece) override;
  bool OnPayloadRun(std::span<const PayloadPiece> run) override;
  void OnDiscontinuity() override;
  bool StopRequested() override;
  void StepReached(uint64_t position) override;
  bool OnSite(const AspectSite& site) override;
  size_t CopyAside(uint64_t position, uint8_t* out, size_t count) override;

  File& video_;
  ConversionJob& job_;
  EngineHooks& hooks_;
  const uint32_t header_search_limit_;
  const bool listing_;
  const bool area_search_;

  ByteSource source_;
  // The walker reads through the container file and asks the stream: it goes first.
  std::unique_ptr<ContainerFile> file_;  // none for the files that are no such container
  std::unique_ptr<VideoStream> stream_;
  std::unique_ptr<ContainerWalker> walker_;
  uint64_t headers_left_ = 0;    // finds of the stream left as they were
  uint64_t headers_listed_ = 0;  // listing: the finds listed
  bool stop_requested_ = false;  // the front end asked the walk to stop
  BackupFileWriter backup_;
  bool backup_created_ = false;
  // The video's backup file found there, gone on with: the positions it holds are not recorded
  // again.
  bool backup_continued_ = false;
  std::optional<ChangeWriter> writer_;
  HeaderListWriter list_;
  uint32_t start_tick_ = 0;
  int32_t match_failure_ = 0;
  // The bytes changed in a container file, for its checksums (none for other files).
  std::vector<FieldChange> changed_;

  // The walk's whole-number percent, and the positions [from, until) that give it.
  uint64_t walk_percent_ = 0;
  uint64_t walk_percent_from_ = 1;
  uint64_t walk_percent_until_ = 0;

  // The context of the payload piece being fed.
  std::optional<uint64_t> percent_position_;
};

}  // namespace quadrel
