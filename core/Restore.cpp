#include "core/Restore.h"

#include "core/LargeFile.h"
#include "core/SideFiles.h"

namespace quadrel {
namespace {

// Closes the video on every return.
class OpenVideo {
public:
  explicit OpenVideo(const std::string& path)
      : open_(Open(file_, path.c_str(), AccessMode::kReadWrite) == 0) {}
  ~OpenVideo() {
    if (open_) {
      Close(file_);
    }
  }
  OpenVideo(const OpenVideo&) = delete;
  OpenVideo& operator=(const OpenVideo&) = delete;

  bool is_open() const { return open_; }
  LargeFile& file() { return file_; }

private:
  LargeFile file_;
  bool open_;
};

// One byte at `position`. False when the seek did not land there (nothing is written then) or the
// byte was not written.
bool WriteByteAt(LargeFile& file, uint64_t position, uint8_t byte) {
  const auto offset = static_cast<int64_t>(position);
  if (Seek(file, offset, SeekOrigin::kBegin) != offset) {
    return false;
  }
  return Write(file, &byte, 1) == 1;
}

}  // namespace

std::optional<std::string> BackupFilePathFor(const std::string& video_path) {
  auto base = BuildSideFilePath(video_path);
  if (!base) {
    return std::nullopt;
  }
  return *base + kBackupFileExtension;
}

RestoreResult RestoreFile(const std::string& video_path, const RestoreCallbacks& callbacks) {
  RestoreResult result;
  OpenVideo video(video_path);
  const auto backup_path = BackupFilePathFor(video_path);
  if (!backup_path || NameExists(backup_path->c_str()) != 0) {
    result.status = RestoreStatus::kNoBackupFile;
    return result;
  }
  if (!video.is_open()) {
    result.status = RestoreStatus::kOpenFailed;
    return result;
  }

  const auto contents = ReadBackupFile(*backup_path);
  if (!contents) {
    result.status = RestoreStatus::kInvalidBackup;
    return result;
  }
  // Positions are checked against the size taken at the open, so no write can extend the video.
  const uint64_t size = video.file().size;
  for (const uint64_t position : contents->positions) {
    if (position >= size) {
      result.status = RestoreStatus::kInvalidBackup;
      return result;
    }
  }

  result.line_count = contents->positions.size() + 1;
  if (callbacks.started) {
    callbacks.started(result.line_count);
  }
  bool failed = false;
  uint64_t line = 1;
  for (size_t k = 0; k < contents->positions.size(); ++k) {
    if (callbacks.line) {
      callbacks.line(line, result.line_count);
    }
    ++line;
    // A failure does not stop the others: each position restored is one header less left in its
    // converted state, and running the restore again rewrites the same bytes.
    if (WriteByteAt(video.file(), contents->positions[k], contents->former_bytes[k])) {
      ++result.bytes_written;
    } else {
      failed = true;
    }
  }
  if (result.bytes_written > 0 && Sync(video.file()) != 0) {
    failed = true;
  }
  result.status = failed ? RestoreStatus::kWriteFailed : RestoreStatus::kRestored;
  return result;
}

}  // namespace quadrel
