// The two text files kept beside a video: the backup file (base name + ".ini"), which records
// the former aspect byte and every position the engine changed, and the header list file (base
// name + ".txt"), a report of the matching sequence headers. Lines end in CR LF on every
// platform, so the files are the same bytes wherever they are written.
//
// All file access goes through File. Not thread-safe; one writer per file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/Expected.h"
#include "core/io/File.h"
#include "core/media/FieldChange.h"

namespace quadrel {

class ExistingBackupFile;

inline constexpr const char* kBackupFileExtension = ".ini";
inline constexpr const char* kHeaderListFileExtension = ".txt";
inline constexpr const char* kSideFileLineEnd = "\r\n";
// The video's path without the extension of its file-name part (directory + base name); the
// caller appends ".ini" or ".txt". The file name is what follows the last '/' (on Windows the
// last '\\' or '/', or the drive's colon); its extension runs from its last '.' to the end, and
// a '.' in a directory never counts. Empty when the result would be unusable: an empty path, a
// path ending in a separator, a path holding a NUL byte, or a bare ".ext" with no directory
// (which would name a side file in the working folder).
std::optional<std::string> BuildSideFilePath(const std::string& video_path);

// The name a backup file has until its first positions are on the storage device: the backup
// file's path plus this.
inline constexpr const char* kBackupTempSuffix = ".tmp";

// Writes a backup file: the first line holds the former byte 7 of the first sequence header in
// decimal; each further line the position of one changed byte in decimal. A header whose former
// byte differs from the first line's (one that carried another aspect code) gets its own after
// the position and one blank: "123456 35".
//
// H.264 backup files have lines of three fields: the position, the byte's own former value and
// the bits of aspect_ratio_idc in that byte ("123456 200 31"), since the field may take any bits
// of one byte or two; the first line holds the former value of the first SPS's first field byte.
//
// The backup file comes into being only with its first position: Create writes the first line to
// a temporary file (the path + ".tmp"), and the first Commit adds the positions queued so far,
// syncs it, renames it to its own name and syncs the folder. A conversion ended before that leaves
// no backup file (a kill leaves the temporary file, which the next conversion of the video
// replaces or removes). Positions are queued in memory and handed to the file in one write per
// Commit, followed by one sync, so the engine commits a batch of positions before it changes
// their bytes.
class BackupFileWriter {
public:
  BackupFileWriter() = default;
  ~BackupFileWriter();
  BackupFileWriter(const BackupFileWriter&) = delete;
  BackupFileWriter& operator=(const BackupFileWriter&) = delete;

  // Creates the temporary file of `path` (replacing one left by an interrupted conversion) and
  // writes the first line to it. False when it cannot be created or the line not written (a file
  // created here is then removed again), or when a file of the temporary name exists that is not
  // such a leftover (it is left as it is).
  bool Create(const std::string& path, uint8_t former_byte);

  // Goes on writing `existing`, a backup file of this video (ExistingBackupFile.h, of_this_video):
  // lines go after its whole lines, each Commit's in one write and one sync as in a file Create
  // began, and its first line's byte stands for the byte of a line without its own. The file is
  // opened for writing at the first Commit that has lines, so a run that records nothing new never
  // writes to it; bytes after its last line end (a line a power loss cut short) are cut off then,
  // and the cut synced, before a line is appended. The positions it holds are never recorded
  // again (Append). False when a file is open already.
  bool Continue(const ExistingBackupFile& existing);

  // Queues the line of one changed byte: its position, and `former_byte` (the byte found there
  // before the change) as a second field when it differs from the first line's byte. With
  // `field_mask` (H.264) the line always holds three fields: position, former byte, mask.
  // Nothing reaches the file before Commit.
  void AppendPosition(uint64_t position, uint8_t former_byte,
                      std::optional<uint8_t> field_mask = std::nullopt);
  // Queues the line of `change`: a line of one or two numbers (AppendPosition without a mask)
  // when its bits are those the file's kind stands for (`implied_mask`: a sequence header's aspect
  // code for a video's backup file, the video attributes' aspect for a disc's information file),
  // else one of three numbers that names them. Nothing is queued for a position the file gone on
  // with holds already (it keeps the byte from before the first conversion): whether a line was.
  bool Append(const FieldChange& change, std::optional<uint8_t> implied_mask);
  // Whether the file gone on with (Continue) held `position` before this run.
  bool Holds(uint64_t position) const;

  // Lines queued and not committed yet.
  struct Lines {
    std::string text;  // line ends included
    size_t count = 0;
  };
  // Takes the queued lines out, for a commit made elsewhere; the queue starts empty again.
  Lines TakeQueued();

  // Puts `lines` on the storage device under the backup file's own name: one write, one sync (and
  // at the first commit the rename and the folder's sync). Returns how many of their positions
  // are there now, in their order: all of them; none when a step failed; or, when the write
  // reached the file only in part (a full disk), the ones whose whole lines did (the torn line is
  // cut off again). After a failure every later commit returns 0. May run on another thread than
  // AppendPosition and TakeQueued, but never beside another Commit, Create or Finish.
  size_t Commit(Lines lines);
  // Commits the queued lines.
  size_t Commit() { return Commit(TakeQueued()); }

  // Ends the file. A file that holds no committed position is closed and its temporary file
  // removed (false when the removal failed). Positions queued but not committed are dropped.
  // Idempotent.
  bool Finish();

  bool is_open() const { return open_; }
  uint64_t positions_written() const { return positions_; }
  size_t queued() const { return queued_count_; }
  // True after Finish removed the temporary file of a file that never got a position.
  bool removed() const { return removed_; }

private:
  // `lines` went to the file only up to `written` bytes: cut it back to the whole lines among
  // them and return their count.
  size_t KeepWholeLines(const std::string& lines, uint32_t written);
  bool Publish();
  // The state of a file begun (Create) or gone on with (Continue).
  void Begin(const std::string& path, uint8_t first_byte, bool appending);
  // Continue's file, opened for writing: false when it cannot be, or no longer holds the whole
  // lines it was checked with.
  bool OpenForAppending();

  File file_;
  std::string path_;
  std::string temp_path_;
  bool open_ = false;
  bool published_ = false;  // renamed to its own name, folder synced
  bool removed_ = false;
  bool broken_ = false;         // a commit failed: nothing more is recorded
  bool appending_ = false;      // Continue's file: opened for writing at the first commit
  uint8_t first_byte_ = 0;      // the first line's byte
  uint64_t positions_ = 0;      // positions on the storage device
  uint64_t length_ = 0;         // bytes of the whole lines written
  std::vector<uint64_t> held_;  // Continue's file: the positions it held, ascending
  std::string queued_;          // the queued lines, line ends included
  size_t queued_count_ = 0;
};

// Removes the temporary file of the backup file `path` if one is left over from an interrupted
// conversion (a file that holds digits, blanks, line ends and zero bytes only); a file of that
// name that is anything else stays. True when none is left over afterwards.
bool RemoveLeftoverBackupTemp(const std::string& path);

// The bits of a sequence header's byte 7 that a conversion changes: aspect_ratio_information,
// above the frame_rate_code (which a conversion keeps).
inline constexpr uint8_t kSequenceHeaderAspectField = 0xF0;

// What a backup file holds.
struct BackupFileContents {
  uint8_t former_byte = 0;          // the first line
  std::vector<uint64_t> positions;  // the further lines, in file order
  // The byte to write back at each position, in the same order: the line's own byte where it
  // has one, else the first line's.
  std::vector<uint8_t> former_bytes;
  // The field at each position, in the same order: the bits a conversion may have changed there.
  // Every other bit of the video's byte must read as in the former byte, or the line does not
  // belong to the video as it stands and the restore writes nothing (see CheckAgainstVideo). Each
  // kind of backup file gives its own mask per position, as its format knows the field: a
  // sequence header's kSequenceHeaderAspectField for lines of one or two fields; an H.264 line's
  // third field, the bits of aspect_ratio_idc in that byte.
  std::vector<uint8_t> field_masks;
  // The bytes of its whole lines, the last line end included: where a line appended goes.
  uint64_t length = 0;
};

// Why a backup file does not read.
enum class BackupReadError {
  kUnreadable,  // it cannot be opened, or not read to its end
  kMalformed,   // a line does not parse, or there is no whole first line
};

// Reads a backup file strictly: the first line a decimal integer 0-255; every further line a
// decimal position below 2^63, either alone or followed by exactly one blank and a decimal
// integer 0-255 (that position's own former byte), or by that, one more blank and a decimal
// integer 1-255 (H.264: the bits of the aspect field in the byte). Digits only otherwise: no
// signs, no other blanks. Lines end in CR LF or LF. Bytes after the last line end are a line the
// writer never finished (a write torn by a power loss, or one that reached a full disk in part):
// its byte was never changed, since a byte changes only after its line is on the storage device,
// so they are ignored, whatever they hold. kUnreadable when the file cannot be read to its end;
// kMalformed when a line does not parse (an empty file, no whole first line, an empty line, a
// stray CR, a blank at a line's start or end, two blanks, a number out of range).
Expected<BackupFileContents, BackupReadError> ReadBackupRecord(const std::string& path);
// The same, without the reason.
std::optional<BackupFileContents> ReadBackupFile(const std::string& path);

// Writes a header list file: created anew, first line "<video path> sequence header list" (or
// another title), then one line per matching header. The first line is written at once; the
// others are gathered and written in blocks of kListBlockBytes, the last one when it is closed.
class HeaderListWriter {
public:
  HeaderListWriter() = default;
  ~HeaderListWriter();
  HeaderListWriter(const HeaderListWriter&) = delete;
  HeaderListWriter& operator=(const HeaderListWriter&) = delete;

  // Creates `path` (replacing a file of that name) and writes the first line. False on failure.
  bool Create(const std::string& path, const std::string& video_path, const char* title);
  // Appends `line` and a line end. False when a block could not be written.
  bool AppendLine(const std::string& line);
  // Writes the lines gathered and closes the file. False when they could not all be written
  // (now or before). Idempotent.
  bool Close();

  bool is_open() const { return open_; }

  static constexpr size_t kListBlockBytes = 65536;

private:
  bool WriteBlock();

  File file_;
  std::string block_;
  bool open_ = false;
  bool failed_ = false;
};

}  // namespace quadrel
