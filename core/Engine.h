// The rewrite engine: finds the first sequence header of a video and rewrites the aspect code of
// every sequence header with the same picture size and frame rate, one byte each, in place,
// recording each position in the backup file before the byte changes. Or lists those headers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/ProgressText.h"
#include "core/media/Codec.h"

namespace quadrel {

class File;

inline constexpr uint8_t FLAG_LIST_HEADERS = 0x80;  // list headers, change nothing
inline constexpr uint8_t FLAG_AREA_SEARCH = 0x40;   // search forward for a start-code prefix

inline constexpr uint32_t kDefaultHeaderSearchLimit = 256;
// Size of each read from the video, and the most of it handed on at once. Results never depend on
// it; tests vary it.
inline constexpr size_t kDefaultReadBlockSize = 1048576;
// Size of the windows through which the video is mapped into memory and read in place, where a
// caller asks for them. Mapped pages count in the process's memory, so the window stays small.
inline constexpr size_t kMapWindowSize = 4194304;
// The windows the engine uses unless told otherwise: none (0), the video is read in blocks, the
// next one read ahead. On page-cached files of a GiB that walk takes a quarter of the time of one
// through mapped windows of any size from 1 to 64 MiB: each page a window maps costs a fault,
// far more than the copy a read makes. Results never depend on it; tests vary it.
inline constexpr size_t kDefaultMapWindowSize = 0;

enum class BackupVerdict : uint8_t;  // core/undo/ExistingBackupFile.h

enum : int32_t {
  RC_BACKUP_CREATED = 0,   // walk ended; this call created the backup file
  RC_DONE = 1,             // walk ended; nothing recorded (all on record already, listing, stop)
  RC_BACKUP_APPENDED = 2,  // walk ended; lines appended to the video's backup file found there
  RC_OPEN_FAILED = -1,     // video not opened read-write; or a read of it failed
  RC_READ_BUFFER = -2,     // read buffer not obtained
  // -3 is never returned and stays free: it named a packet buffer the engine no longer has.
  RC_NO_START_CODE = -4,       // program stream: no 00 00 01 at the walk position
  RC_SIDE_NAME = -5,           // backup file name not formed
  RC_SIDE_CREATE = -6,         // a side file not created, a line not written or not synced
  RC_WRITE_FAILED = -7,        // the new aspect byte not written, or the video not synced
  RC_SEARCH_LIMIT = -8,        // area search found no 00 00 01 within the limit
  RC_NO_SEQUENCE_HEADER = -9,  // no complete sequence header in the first 1 MiB
  // H.264, HEVC: the first SPS cannot take the target in place; nothing was created or changed.
  RC_NO_ASPECT_INFO = -10,        // it declares no aspect (no VUI, or no aspect fields)
  RC_EXTENDED_SAR = -11,          // it is Extended_SAR (255): sar_width and sar_height would go
  RC_EMULATION_PREVENTION = -12,  // its new bytes would need other emulation prevention
  RC_TARGET_RANGE = -13,          // the target is not an aspect_ratio_idc of 0-16
  // A file of the backup file's name that is not this video's backup file: nothing was changed.
  RC_BACKUP_UNREADABLE = -14,   // it cannot be read
  RC_NOT_A_BACKUP_FILE = -15,   // it does not read as a backup file (another program's)
  RC_BACKUP_OTHER_VIDEO = -16,  // its positions do not fit this video (another video's)
  // A container whose structure is damaged (a box running past its parent or the file); nothing
  // was created or changed.
  RC_DAMAGED_STRUCTURE = -17,
  // A container that shows the aspect itself (Matroska's display size) has no room for the
  // target's: the stream is not changed while the container would show the old aspect; nothing
  // was created or changed.
  RC_NO_CONTAINER_ROOM = -18,
};

// The RC_ code that refuses a conversion for a backup file of that verdict (RC_OPEN_FAILED when
// the video could not be read to check it); 0 for a backup file of this video.
int32_t BackupRefusal(BackupVerdict verdict);

struct ConversionJob {
  std::string path;  // the video; also the base of the side-file names
  // MPEG-1/2: the aspect code 0-15, of which only the low four bits reach the file. H.264, HEVC:
  // the aspect_ratio_idc 0-16.
  int32_t target_aspect = 0;
  uint8_t flags = 0;             // FLAG_LIST_HEADERS | FLAG_AREA_SEARCH
  uint64_t fail_position = 0;    // out: set only for RC_NO_START_CODE and RC_SEARCH_LIMIT
  ProgressWords progress_words;  // the words of ShowMatchProgress's texts (default: Japanese)
  // Where the side files go instead of beside the video: this path + ".ini" / ".txt" (the
  // folder must exist). Empty: the video's path without its extension.
  std::string side_file_base;
  // In: the eight bytes to match in place of the file's own first sequence header (a part of a
  // stream cut into files takes the first part's); a file without a header of its own in its
  // first MiB is then walked as a program stream. Out: the pattern matched, once the engine has
  // found or taken it.
  std::optional<std::array<uint8_t, 8>> pattern;
  // out, H.264, HEVC: the SPS left as they were although they are of the stream's picture size
  // (they cannot take the target in place), and the SPS that could not be read.
  uint64_t headers_left = 0;
  // out: the headers (H.264: SPS) whose new aspect was written whole; with FLAG_LIST_HEADERS,
  // the headers listed.
  uint64_t headers_changed = 0;
  // out: the codec of the video, once its start is found (for the words of a refusal).
  CodecId codec = CodecId::kNone;
  // out: the backup file the call created, went on with, or refused (empty when listing, or when
  // its name could not be formed).
  std::string backup_path;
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
  // text (empty at 1% or less), both in the job's progress_words, and the header list line
  // (empty unless listing).
  virtual void ShowMatchProgress(float percent, const std::string& status_text,
                                 const std::string& time_text, const std::string& list_line) = 0;
  // Once, when the walk meets no start code: the position after the four bytes examined and the
  // first three bytes found there.
  virtual void ShowStreamIdError(uint64_t position, const uint8_t bytes[3]) = 0;
};

// Converts (or lists) one file, opening job.path for reading and writing (RC_OPEN_FAILED when
// that fails). Returns an RC_ code.
//
// The first sequence header in the file's first MiB (or job.pattern) is the pattern: every
// sequence header with its start code, picture size and frame_rate_code gets `target_aspect` in
// its aspect code. A
// header at byte 0 makes the file a bare video stream (every byte examined); otherwise the
// engine walks packs and packets and examines the payload of stream 0xE0 only.
//
// An MP4 or QuickTime movie: its video track's samples (NAL units by their lengths, or MPEG
// video's bytes) go to the codec as above; then, when the walk reached the end, the movie's own
// fields of the aspect (pixel-aspect box, track display width, aperture widths) take the target's
// through the same backup file, in lines of three fields (mask 255: whole bytes), or are listed.
// A movie whose boxes run past their parent or the file is refused (RC_DAMAGED_STRUCTURE) before
// anything is created.
//
// H.264 and HEVC video (a bare byte stream, or stream type 0x1B or 0x24 in a transport stream):
// the first SPS gives the coded picture size, and every SPS of that size gets `target_aspect` as
// its aspect_ratio_idc, only the field's bits changing (one or two bytes, each recorded with its
// own former value and the field's bits). When the first SPS cannot take the target in place
// (RC_NO_ASPECT_INFO, RC_EXTENDED_SAR, RC_EMULATION_PREVENTION) nothing is created or changed;
// a later one that cannot is left as it is and counted in job.headers_left.
//
// Hooks, on the caller's thread: per walk step of a program stream (a pack, a packet, or a
// start-code search) and per MiB of a bare stream, AbortRequested, then ShowWalkProgress and
// Pump; ShowMatchProgress at each match, before the byte changes; ShowStreamIdError once before
// RC_NO_START_CODE. The match percent is
// position / size * 100 in single precision, with position the match position in a bare stream
// and, in a program stream, the packet's position plus 65,535 (at most up to the file's end).
//
// The backup file is created only when none exists, and only with its first positions (it is
// written under a temporary name until then; see BackupFileWriter). Positions are recorded in
// batches of up to 256, each with the byte found there when that differs from the first
// header's: each batch's positions are on the storage device, under the backup file's own name,
// before any byte of the batch changes. A backup file this call began that holds no position when
// the call ends (a stop or failure before the first match) is not left behind; the call then
// returns RC_DONE rather than RC_BACKUP_CREATED. `header_search_limit` bounds the area search
// (FLAG_AREA_SEARCH): it tests at most limit - 1 positions per step.
//
// A file of the backup file's name found there is checked first (ExistingBackupFile): when it is
// this video's backup file, a position it holds is never recorded again (it keeps the byte from
// before the first conversion), and a change at any other position gets a line appended to it,
// with the byte as this call finds it, in the same batches and as durable before the byte changes
// (RC_BACKUP_APPENDED; RC_DONE when nothing new needed recording). Anything else of that name
// refuses the conversion before anything is changed (BackupRefusal's codes). A listing does not
// look at it.
//
// The video is read through mapped windows of `map_window_size` where it can be mapped, else in
// blocks of `read_block_size`. A video cut shorter while it is walked (by another program) ends
// the walk as a failed read does: RC_OPEN_FAILED, with the changes made before on record.
int32_t RewriteAspect(ConversionJob& job, EngineHooks& hooks, uint32_t header_search_limit,
                      size_t read_block_size = kDefaultReadBlockSize,
                      size_t map_window_size = kDefaultMapWindowSize);

// The same on a video the caller has opened for reading and writing (job.path still names it, for
// the side files). The video is synced when bytes were written and stays open; its size is the
// one taken at its open.
int32_t RewriteAspect(File& video, ConversionJob& job, EngineHooks& hooks,
                      uint32_t header_search_limit, size_t read_block_size = kDefaultReadBlockSize,
                      size_t map_window_size = kDefaultMapWindowSize);

}  // namespace quadrel
