// Undoing conversions: each position a backup file lists gets its former byte back (the line's
// own byte where it has one, else the first line's), so each sequence header the engine changed
// carries its former aspect code again.
//
// The restore trusts nothing it cannot check, and checks everything before it writes anything:
// every line must parse and every position lie inside the video, and the video's byte at every
// position must agree with the line's former byte in each bit outside the field a conversion
// changes (CheckAgainstVideo). A line left without its line end was never finished, so its byte
// was never changed: it is left out (ReadBackupFile). A video is never extended, truncated or
// created, and no byte is written at a position the backup file does not give. The backup file
// is only read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/io/FileError.h"

namespace quadrel {

class File;
struct BackupFileContents;

enum class RestoreStatus {
  kRestored,       // every listed position holds the former byte again (none listed: none written)
  kOpenFailed,     // the video was not opened for reading and writing; its backup file exists
  kNoBackupFile,   // no backup file of the video's name, whether or not the video opened
  kInvalidBackup,  // the backup file is unreadable or malformed, lists a position at or beyond
                   // the video's end, or one whose byte is not a conversion of its former byte;
                   // nothing was written
  kWriteFailed,    // a write or sync failed (the other positions were still written), or a read
                   // of the video while checking it (nothing was written)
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

// Whether the video's byte `current` can stand where a conversion changed `former`: the two agree
// in every bit outside `field_mask`, the bits the conversion may have changed.
constexpr bool AgreesOutsideField(uint8_t former, uint8_t current, uint8_t field_mask) {
  return ((former ^ current) & ~field_mask & 0xFF) == 0;
}

enum class VideoCheck {
  kAgrees,      // every position holds a byte that agrees with its former byte outside its field
  kDisagrees,   // some position does not (or lies at or beyond the video's end)
  kReadFailed,  // a byte of the video could not be read
};

// Checks each position of `contents` against `video` before a restore writes anything: the byte
// the video holds there must agree with the line's former byte outside the line's field
// (`field_masks`, given per position by the kind of backup file). A backup file that belongs to
// another file, to an older state of this one, or whose line was written wrongly then changes
// nothing. Reads the video only.
VideoCheck CheckAgainstVideo(File& video, const BackupFileContents& contents);

// A backup file, and the field of the bytes its positions stand for when its kind is not a video's
// own (a DVD-Video disc keeps its backup files in a folder of their own, one per changed file:
// those of its information files record byte 0 of their video attributes, whose aspect field is
// the low four bits).
struct BackupRecord {
  std::string path;
  // The bits a conversion may have changed at every position; none: those of the backup file's
  // own kind (a sequence header's aspect code, as ReadBackupFile gives them).
  std::optional<uint8_t> field_mask;
};

// Restores one video from its backup file. The video is opened for reading and writing first;
// then the backup file's existence is tested, also when the open failed (a missing backup file
// then wins). When the backup file and the video pass every check, each position is written with
// one positioned one-byte write, in the file's order; a failed write does not stop the others.
// After the writes the video is synced to the storage device.
// With `keep_last_write_time` the video's last-write time is set back afterwards to the one it
// had when it was opened.
RestoreResult RestoreFile(const std::string& video_path, const RestoreCallbacks& callbacks = {},
                          bool keep_last_write_time = false);

// The same from the backup file `record` names, wherever it lies, its positions checked against
// the video with the record's field. RestoreFile is this with the video's own backup file.
RestoreResult RestoreFileFrom(const std::string& video_path, const BackupRecord& record,
                              const RestoreCallbacks& callbacks, bool keep_last_write_time);

}  // namespace quadrel
