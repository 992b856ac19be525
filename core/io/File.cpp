/*
 * Puts an owning handle over the platform's free functions, which work on a LargeFile record. The
 * record's pointer is the whole state: an open or create that succeeds fills it, a move or close
 * empties it, and calls on an empty File answer with a plain failure or zero instead of reaching
 * the platform. Platform status codes become bools, optionals or an Expected on the way out. The
 * quadrel:: prefix matters where a member has the same name as the free function it calls, since
 * the member would hide it.
 */
#include "core/io/File.h"

#include <utility>

#include "core/io/platform/LargeFile.h"

namespace quadrel {

// Defined here, not in the header, because LargeFile is only declared there and unique_ptr needs
// the complete type to delete it.
File::File() = default;

File::~File() {
  Close();
}

File::File(File&& other) noexcept = default;

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the file and lose its record.
  if (this != &other) {
    Close();
    file_ = std::move(other.file_);
  }
  return *this;
}

Expected<File, FileError> File::Open(const std::string& path, AccessMode mode) {
  auto record = std::make_unique<LargeFile>();
  FileError error;
  if (quadrel::Open(*record, path.c_str(), mode, &error) != 0) {
    return MakeUnexpected(error);
  }
  File file;
  // The record is handed over only after the open succeeded, so a failed one is freed without
  // Close being called on it.
  file.file_ = std::move(record);
  return file;
}

Expected<File, FileError> File::Create(const std::string& path) {
  auto record = std::make_unique<LargeFile>();
  if (quadrel::Create(*record, path.c_str()) != 0) {
    return MakeUnexpected(FileError{});
  }
  File file;
  file.file_ = std::move(record);
  return file;
}

uint64_t File::size() const {
  return file_ ? file_->size : 0;
}

std::optional<uint64_t> File::CurrentSize() const {
  uint64_t size = 0;
  if (!file_ || SizeNow(*file_, size) != 0) {
    return std::nullopt;
  }
  return size;
}

// 0 also stands for a closed File or a position at the end, so it proves a failure only when bytes
// were known to be there.
uint32_t File::ReadAt(uint64_t position, void* buffer, uint32_t count) {
  return file_ ? quadrel::ReadAt(*file_, position, buffer, count) : 0;
}

bool File::WriteAt(uint64_t position, const void* buffer, uint32_t count) {
  return file_ && quadrel::WriteAt(*file_, position, buffer, count) == count;
}

uint32_t File::WriteCountedAt(uint64_t position, const void* buffer, uint32_t count) {
  return file_ ? quadrel::WriteAt(*file_, position, buffer, count) : 0;
}

void File::StartWriteBack() {
  if (file_) {
    quadrel::StartWriteBack(*file_);
  }
}

bool File::Truncate(uint64_t size) {
  return file_ && quadrel::Truncate(*file_, size) == 0;
}

bool File::Append(const void* buffer, uint32_t count) {
  return file_ && Write(*file_, buffer, count) == count;
}

bool File::Sync() {
  return file_ && quadrel::Sync(*file_) == 0;
}

std::optional<FileTime> File::LastWriteTime() const {
  FileTime time;
  if (!file_ || GetLastWriteTime(*file_, time) != 0) {
    return std::nullopt;
  }
  return time;
}

bool File::SetLastWriteTime(const FileTime& time) const {
  return file_ && quadrel::SetLastWriteTime(*file_, time) == 0;
}

bool File::Close() {
  if (!file_) {
    return true;
  }
  const bool closed = quadrel::Close(*file_) != 0;
  // Dropped whatever the platform reported, so the destructor never closes the same record twice.
  file_.reset();
  return closed;
}

bool File::NameExists(const std::string& path) {
  return quadrel::NameExists(path.c_str()) == 0;
}

bool File::EntryExists(const std::string& path) {
  return PathExists(path.c_str()) == 0;
}

std::optional<FileIdentity> File::IdentityOf(const std::string& path) {
  FileIdentity identity;
  // Some network shares and file systems give every file the number 0: it tells nothing.
  if (quadrel::IdentityOf(path.c_str(), identity.volume, identity.index) != 0 ||
      identity.index == 0) {
    // Reporting 0 as an identity would make unrelated files on one volume compare equal.
    return std::nullopt;
  }
  return identity;
}

bool File::Remove(const std::string& path) {
  return RemoveFile(path.c_str()) == 0;
}

bool File::Rename(const std::string& from, const std::string& to) {
  return RenameFile(from.c_str(), to.c_str()) == 0;
}

bool File::SyncFolderOf(const std::string& path) {
  return quadrel::SyncFolderOf(path.c_str()) == 0;
}

}  // namespace quadrel
