// One open file with an owner: File closes its handle in its destructor, moves but never copies,
// and reports results the natural way round (true or a count on success). The platform's file
// operations (core/io/platform) stay underneath; this is the type the rest of the core and both
// front ends hold, and the name-level operations (exists, remove, rename) are here beside it.
//
// One thread at a time per File, except that positioned reads (ReadAt) may run on one thread
// beside positioned writes (WriteAt) on another.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Expected.h"
#include "core/io/AccessMode.h"
#include "core/io/FileError.h"
#include "core/io/FileTime.h"

namespace quadrel {

struct LargeFile;

// What tells one file (or folder) from every other on the system: its volume and its number there.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

class File {
public:
  // A File that holds nothing; is_open() is false.
  File();
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing regular file; never creates one: a directory, a FIFO, a device or a socket
  // is refused. Other openers may read and write the same file meanwhile. The error tells why it
  // did not open.
  static Expected<File, FileError> Open(const std::string& path, AccessMode mode);
  // Creates (or truncates) a file for writing. The error is a plain kFailed.
  static Expected<File, FileError> Create(const std::string& path);

  bool is_open() const { return file_ != nullptr; }
  // The size taken when the file was opened (0 when none is open).
  uint64_t size() const;

  // The size the file has now (the file may have changed since the open); nullopt on failure.
  // Safe beside positioned reads and writes on other threads.
  std::optional<uint64_t> CurrentSize() const;

  // Reads up to `count` bytes at `position` (a positioned read: the file pointer is neither used
  // nor moved): the bytes read, fewer at the end of the file, 0 on failure.
  uint32_t ReadAt(uint64_t position, void* buffer, uint32_t count);
  // Writes `count` bytes at `position` (positioned, as ReadAt). True only when all of them were
  // written.
  bool WriteAt(uint64_t position, const void* buffer, uint32_t count);
  // The same, telling how many bytes were written: fewer than `count` when the write stopped part
  // way (a full disk), 0 on failure.
  uint32_t WriteCountedAt(uint64_t position, const void* buffer, uint32_t count);
  // Writes at the file pointer (after the last write). True only when all bytes were written.
  bool Append(const void* buffer, uint32_t count);
  // Hands everything written to the storage device. True when it is there.
  bool Sync();
  // Starts the write-back of what was written without waiting for it (a later Sync then has less
  // to do). Where the platform has no such call it does nothing.
  void StartWriteBack();
  // Cuts a file back to `size` bytes (not more than it holds) and moves the file pointer there,
  // so that an append that reached the file only in part can be taken back. True on success.
  bool Truncate(uint64_t size);

  std::optional<FileTime> LastWriteTime() const;
  bool SetLastWriteTime(const FileTime& time) const;

  // Closes now. True when the platform closed it cleanly (also when nothing was open).
  bool Close();

  // --- By name ---

  // True when an entry of exactly this name exists (a file, a folder, a link); wildcard
  // characters are taken as they stand ("clip[1].ini" never matches "clip1.ini").
  static bool NameExists(const std::string& path);
  // True when at least one entry matches `path`, a name as it stands or a wildcard pattern.
  static bool EntryExists(const std::string& path);
  // Removes a file. True on success.
  static bool Remove(const std::string& path);
  // Renames `from` to `to`, replacing a file of that name. True on success.
  static bool Rename(const std::string& from, const std::string& to);
  // The identity of the file or folder `path` names, through links: every name of one file (a
  // hard link, a link, another spelling of the path) gives the same. nullopt when it cannot be
  // told (no such entry, or a file system that numbers no file).
  static std::optional<FileIdentity> IdentityOf(const std::string& path);
  // Puts the folder holding `path` (its entries: creations, renames, removals) on the storage
  // device. True on success, also where the platform does this with the rename itself.
  static bool SyncFolderOf(const std::string& path);

private:
  friend class ByteSource;  // maps views of the file's bytes (platform/FileView.h)

  std::unique_ptr<LargeFile> file_;  // the platform's record; empty when nothing is open
};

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
