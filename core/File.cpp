/*
 * Ties a LargeFile record to an owner whose open_ flag tells whether there is a handle to close.
 * Open and Create set the flag once the platform call has succeeded, a move hands it over together
 * with the record, and Close clears it, so a handle is not closed twice. Reads, writes and syncs
 * test the flag first and fail on a File that holds nothing.
 */
#include "core/File.h"

#include <utility>

namespace quadrel {

File::~File() {
  Close();
}

File::File(File&& other) noexcept : file_(other.file_), open_(std::exchange(other.open_, false)) {
  other.file_ = LargeFile{};
}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the very handle it is meant to keep.
  if (this != &other) {
    Close();
    file_ = std::exchange(other.file_, LargeFile{});
    open_ = std::exchange(other.open_, false);
  }
  return *this;
}

Expected<File, FileError> File::Open(const std::string& path, AccessMode mode) {
  File file;
  FileError error;
  if (quadrel::Open(file.file_, path.c_str(), mode, &error) != 0) {
    return MakeUnexpected(error);
  }
  file.open_ = true;
  return file;
}

Expected<File, FileError> File::Create(const std::string& path) {
  File file;
  if (quadrel::Create(file.file_, path.c_str()) != 0) {
    return MakeUnexpected(FileError{});
  }
  file.open_ = true;
  return file;
}

std::optional<uint64_t> File::CurrentSize() {
  // The seek leaves the file pointer at the end, so a following Append writes there.
  const int64_t end = Seek(file_, 0, SeekOrigin::kEnd);
  if (end < 0) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(end);
}

uint32_t File::ReadAt(uint64_t position, void* buffer, uint32_t count) {
  return open_ ? quadrel::ReadAt(file_, position, buffer, count) : 0;
}

bool File::WriteAt(uint64_t position, const void* buffer, uint32_t count) {
  return open_ && quadrel::WriteAt(file_, position, buffer, count) == count;
}

void File::StartWriteBack() {
  if (open_) {
    quadrel::StartWriteBack(file_);
  }
}

bool File::Append(const void* buffer, uint32_t count) {
  return open_ && Write(file_, buffer, count) == count;
}

bool File::Sync() {
  return open_ && quadrel::Sync(file_) == 0;
}

std::optional<FileTime> File::LastWriteTime() const {
  FileTime time;
  if (!open_ || GetLastWriteTime(file_, time) != 0) {
    return std::nullopt;
  }
  return time;
}

bool File::SetLastWriteTime(const FileTime& time) const {
  return open_ && quadrel::SetLastWriteTime(file_, time) == 0;
}

bool File::Close() {
  if (!open_) {
    return true;
  }
  // Cleared before the result is known, so the destructor does not retry a failed close.
  open_ = false;
  const bool closed = quadrel::Close(file_) != 0;
  file_ = LargeFile{};
  return closed;
}

}  // namespace quadrel
