// Undoing conversions: each position a backup file lists gets its former byte back (the line's
// own byte where it has one, else the first line's), so each sequence header the engine changed
// carries its former aspect code again.
//
// The whole backup file is checked before anything is written: every line must parse and every
// position must lie inside the video. A video is never extended, truncated or created, and no
// byte is written at a position the backup file does not give. The backup file is only read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/io/FileError.h"

namespace quadrel {

enum class RestoreStatus {
  kRestored,       // every listed position holds the former byte again (none listed: none written)
  kOpenFailed,     // the video was not opened for reading and writing; its backup file exists
  kNoBackupFile,   // no backup file of the video's name, whether or not the video opened
  kInvalidBackup,  // the backup file is unreadable or malformed, or lists a position at or beyond
                   // the video's end; nothing was written
  kWriteFailed,    // a seek, write or sync failed; the other positions were still written
};

struct RestoreResult {
  RestoreStatus status = RestoreStatus::kNoBackupFile;
  uint64_t line_count = 0;     // lines of the backup file, the first one included; 0 if not read
  uint64_t bytes_written = 0;  // positions that got their former byte
  FileError open_error;        // kOpenFailed: why the video did not open
};

// Reports of one restore, made on the calling thread. Either may be empty.
struct RestoreCallbacks {
  // The backup file passed its checks; writing begins. `line_count` counts the first line too.
  std::function<void(uint64_t line_count)> started;
  // Before the byte of line `line` (1 to line_count - 1) is written.
  std::function<void(uint64_t line, uint64_t line_count)> line;
};

// The backup file of a video: its path without the file name's extension, plus ".ini". Empty when
// the path names no file (see BuildSideFilePath).
std::optional<std::string> BackupFilePathFor(const std::string& video_path);

// The bits of a recorded byte that hold the aspect field a conversion changed; the other bits
// are the file's own. Byte 7 of a sequence header: aspect_ratio_information, the high four bits
// (the low four are its frame_rate_code).
inline constexpr uint8_t kSequenceHeaderAspectBits = 0xF0;

// A backup file and what its positions are: each is a byte whose `aspect_bits` a conversion
// changed (kSequenceHeaderAspectBits for a video's; the DVD-Video information files record their
// video attributes' byte 0, whose aspect field is its low four bits).
struct BackupRecord {
  std::string path;
  uint8_t aspect_bits = kSequenceHeaderAspectBits;
};

// Restores one video from its backup file. The video is opened for reading and writing first;
// then the backup file's existence is tested, also when the open failed (a missing backup file
// then wins). Each position is written with one seek and a one-byte write, in the file's order;
// a failed seek skips its write. After the writes the video is synced to the storage device.
// With `keep_last_write_time` the video's last-write time is set back afterwards to the one it
// had when it was opened.
RestoreResult RestoreFile(const std::string& video_path, const RestoreCallbacks& callbacks = {},
                          bool keep_last_write_time = false);

// The same from the backup file `record` names, wherever it lies (a disc keeps its backup files
// in a folder of their own). RestoreFile is this with the video's own backup file, its positions
// sequence header bytes.
RestoreResult RestoreFileFrom(const std::string& video_path, const BackupRecord& record,
                              const RestoreCallbacks& callbacks, bool keep_last_write_time);

}  // namespace quadrel
