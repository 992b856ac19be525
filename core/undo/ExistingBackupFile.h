// A backup file found beside a video before a conversion, and whether it is the record of that
// video. A conversion goes on recording in it only when it is: when it reads as a backup file
// under the restore's rules and every position it lists holds a byte of this video that its line
// accounts for (the restore's check against the video, CheckAgainstVideo). The positions it holds
// are then never recorded again, so it keeps the bytes the video had before its first
// conversion, however many runs it took; a position it does not hold yet gets a line appended,
// with the byte as this run finds it (BackupFileWriter::Continue).
//
// Anything else of that name (another video's backup file, another program's INI file, a file
// that cannot be read) is never trusted: a conversion that finds one changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Expected.h"
#include "core/undo/Restore.h"
#include "core/undo/SideFiles.h"

namespace quadrel {

class File;

enum class BackupVerdict : uint8_t {
  kOfThisVideo,      // it reads, and every position holds a byte its line accounts for
  kUnreadable,       // it cannot be opened or read to its end
  kNotABackupFile,   // it does not read as a backup file (a file of another program)
  kOtherVideo,       // a position lies at or beyond the video's end, or holds a byte that is not
                     // a conversion of its line's former byte (another video's record)
  kVideoUnreadable,  // a byte of the video could not be read to check it
};

// Reads the backup file `record` names and checks each of its positions against `video` with the
// record's field (the restore's rules, undo/Restore.h): the contents, or why they are not the
// record of this video. Reads only.
Expected<BackupFileContents, BackupVerdict> ReadBackupFor(File& video, const BackupRecord& record);

class ExistingBackupFile {
public:
  // Holds nothing; its verdict is kUnreadable.
  ExistingBackupFile() = default;

  // Reads and checks the backup file `record` names against `video` (ReadBackupFor).
  static ExistingBackupFile Check(File& video, const BackupRecord& record);

  BackupVerdict verdict() const { return verdict_; }
  bool of_this_video() const { return verdict_ == BackupVerdict::kOfThisVideo; }
  const std::string& path() const { return path_; }

  // What follows holds for a backup file of this video only.
  // Whether it lists `position` (whose byte it then holds as it was before the first conversion).
  bool Holds(uint64_t position) const;
  // The positions it lists, ascending.
  const std::vector<uint64_t>& held() const { return held_; }
  // Its first line's byte, and the bytes of its whole lines (where appended lines go).
  uint8_t first_byte() const { return first_byte_; }
  uint64_t length() const { return length_; }

private:
  std::string path_;
  BackupVerdict verdict_ = BackupVerdict::kUnreadable;
  uint8_t first_byte_ = 0;
  uint64_t length_ = 0;
  std::vector<uint64_t> held_;  // ascending
};

}  // namespace quadrel
