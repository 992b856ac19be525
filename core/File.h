// One open file with an owner: File closes its handle in its destructor, moves but never copies,
// and reports results the natural way round (true or a count on success). The LargeFile
// operations and their per-platform halves stay underneath; this is the type the rest of the core
// and both front ends hold.
//
// One thread at a time per File.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Expected.h"
#include "core/FileError.h"
#include "core/FileTime.h"
#include "core/LargeFile.h"

namespace quadrel {

class File {
public:
  // A File that holds nothing; is_open() is false.
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing regular file; never creates one (see LargeFile's Open). The error tells
  // why it did not open.
  static Expected<File, FileError> Open(const std::string& path, AccessMode mode);
  // Creates (or truncates) a file for writing. The error is a plain kFailed.
  static Expected<File, FileError> Create(const std::string& path);

  bool is_open() const { return open_; }
  // The size taken when the file was opened.
  uint64_t size() const { return file_.size; }

  // The size the file has now (the file may have changed since the open); nullopt on failure.
  std::optional<uint64_t> CurrentSize();

  // Reads up to `count` bytes at `position` (a positioned read: the file pointer is neither used
  // nor moved): the bytes read, fewer at the end of the file, 0 on failure.
  uint32_t ReadAt(uint64_t position, void* buffer, uint32_t count);
  // Writes `count` bytes at `position` (positioned, as ReadAt). True only when all of them were
  // written.
  bool WriteAt(uint64_t position, const void* buffer, uint32_t count);
  // Writes at the file pointer (after the last write). True only when all bytes were written.
  bool Append(const void* buffer, uint32_t count);
  // Hands everything written to the storage device. True when it is there.
  bool Sync();
  // Starts the write-back of what was written without waiting for it (see StartWriteBack).
  void StartWriteBack();

  std::optional<FileTime> LastWriteTime() const;
  bool SetLastWriteTime(const FileTime& time) const;

  // Closes now. True when the platform closed it cleanly (also when nothing was open).
  bool Close();

  // The record underneath, for core code written against the LargeFile operations. It stays
  // owned by this File.
  LargeFile& raw() { return file_; }

private:
  LargeFile file_;
  bool open_ = false;
};

// True when at least one directory entry matches `path`, a name as it stands or a wildcard
// pattern (see PathExists).
inline bool EntryExists(const std::string& path) {
  return PathExists(path.c_str()) == 0;
}

// Runs `change`, which writes to `file`, and afterwards sets the file's last-write time back to
// the one it had before, when `keep` is set and that time could be read. Returns what `change`
// returned. `file` must be open for reading and writing.
template <typename Change>
auto KeepLastWriteTime(File& file, bool keep, Change&& change) {
  const std::optional<FileTime> saved = keep ? file.LastWriteTime() : std::nullopt;
  auto result = change();
  if (saved) {
    file.SetLastWriteTime(*saved);  // on failure the time stays as the change left it
  }
  return result;
}

}  // namespace quadrel
