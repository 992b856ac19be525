// The rewrite engine: finds the first sequence header of a video and rewrites the aspect code of
// every sequence header with the same picture size and frame rate, one byte each, in place,
// recording each position in the backup file before the byte changes. Or lists those headers.
#pragma once

#include <cstdint>
#include <string>

namespace quadrel {

inline constexpr uint8_t FLAG_LIST_HEADERS = 0x80;  // list headers, change nothing
inline constexpr uint8_t FLAG_AREA_SEARCH = 0x40;   // search forward for a start-code prefix

inline constexpr uint32_t kDefaultHeaderSearchLimit = 256;

enum : int32_t {
  RC_BACKUP_CREATED = 0,       // walk ended; this call created the backup file
  RC_DONE = 1,                 // walk ended; no backup file created (existed, listing, stop)
  RC_OPEN_FAILED = -1,         // video not opened read-write; or a bare-stream block read failed
  RC_READ_BUFFER = -2,         // read buffer not obtained
  RC_PACKET_BUFFER = -3,       // packet buffer not obtained
  RC_NO_START_CODE = -4,       // program stream: no 00 00 01 at the walk position
  RC_SIDE_NAME = -5,           // backup file name not formed
  RC_SIDE_CREATE = -6,         // a side file not created or its line not written
  RC_WRITE_FAILED = -7,        // the new aspect byte not written
  RC_SEARCH_LIMIT = -8,        // area search found no 00 00 01 within the limit
  RC_NO_SEQUENCE_HEADER = -9,  // no complete sequence header in the first 1 MiB
};

struct ConversionJob {
  std::string path;            // the video; also the base of the side-file names
  int32_t target_aspect = 0;   // 0-15; only the low four bits reach the file
  uint8_t flags = 0;           // FLAG_LIST_HEADERS | FLAG_AREA_SEARCH
  uint64_t fail_position = 0;  // out: set only for RC_NO_START_CODE and RC_SEARCH_LIMIT
};

// How the engine talks to its front end. Called on the engine's thread; an implementation that
// touches a user interface must hand the calls over to that interface's thread itself.
class EngineHooks {
public:
  virtual ~EngineHooks() = default;
  // Lets a single-threaded front end process pending events.
  virtual void Pump() = 0;
  // True once the user asked to stop; polled at least once per MiB walked.
  virtual bool AbortRequested() = 0;
  // Whole-number percent of the file walked.
  virtual void ShowWalkProgress(uint32_t percent) = 0;
  // At each matched header, before it changes: percent, "処理中(N%)", the elapsed/remaining time
  // text (empty at 1% or less), and the header list line (empty unless listing).
  virtual void ShowMatchProgress(float percent, const std::string& status_text,
                                 const std::string& time_text, const std::string& list_line) = 0;
  // Once, when the walk meets no start code: the position after the four bytes examined and the
  // first three bytes found there.
  virtual void ShowStreamIdError(uint64_t position, const uint8_t bytes[3]) = 0;
};

// Converts (or lists) one file. The caller does not hold the video open. Returns an RC_ code.
int32_t RewriteAspect(ConversionJob& job, EngineHooks& hooks, uint32_t header_search_limit);

}  // namespace quadrel
