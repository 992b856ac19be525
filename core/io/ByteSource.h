// Buffered forward reading of an open file: answers "the bytes at position p" from one block
// buffer that is refilled, with one positioned read of a whole block, whenever a position
// outside it is asked for. The walk of a file moves forward, so every byte is read once.
//
// The buffer is the only memory it holds (two with read-ahead); the file stays owned by the
// caller. Called from one thread. With read-ahead a helper thread reads the next block while the
// caller works on this one (positioned reads: the caller may write to the file meanwhile); the
// answers are the same as without, and a failed read ahead fails the source only when its bytes
// are asked for, just as the same read made then would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "core/io/File.h"

namespace quadrel {

class ByteSource {
public:
  // `file` must stay open while the source is used; `block_size` (at least 1) is the size of
  // each read. `read_ahead`: read the next block on a helper thread.
  ByteSource(File& file, uint64_t file_size, size_t block_size, bool read_ahead = false);
  ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // Obtains the block buffer (and starts the helper thread). False when the memory is not there.
  bool Allocate();

  uint64_t size() const { return size_; }
  // True once a read returned nothing before the end of the file (an I/O error, or the file
  // was cut shorter meanwhile). Every later request then comes back empty.
  bool failed() const { return failed_; }

  // Up to `max` bytes from `position` on, as many as lie in the buffer after at most one refill:
  // fewer near the end of the buffer or the file. Empty at or beyond the end of the file, or
  // after a failed read. The view stays valid until the next call that refills.
  std::span<const uint8_t> View(uint64_t position, uint64_t max = UINT64_MAX) {
    if (position >= start_ && position < end_) {
      const uint64_t offset = position - start_;
      const uint64_t available = end_ - position;
      return {buffer_.get() + offset, static_cast<size_t>(available < max ? available : max)};
    }
    return ViewAfterRefill(position, max);
  }

  // The byte at `position`, or -1 beyond the end of the file or after a failed read.
  int ByteAt(uint64_t position) {
    if (position >= start_ && position < end_) {
      return buffer_[position - start_];
    }
    const auto view = ViewAfterRefill(position, 1);
    return view.empty() ? -1 : view[0];
  }

  // Copies up to `count` bytes from `position` on into `out`, refilling as often as needed.
  // Returns the count copied: fewer at the end of the file or after a failed read.
  size_t Copy(uint64_t position, uint8_t* out, size_t count) {
    if (position >= start_ && position < end_ && count <= end_ - position) {
      std::memcpy(out, buffer_.get() + (position - start_), count);
      return count;
    }
    return CopyAcrossRefills(position, out, count);
  }

  // Like Copy, but leaves the buffer as it is: bytes outside it are read straight from the file.
  // For a look back at bytes the walk has passed. A read that fails marks the source failed.
  size_t CopyAside(uint64_t position, uint8_t* out, size_t count);

private:
  class ReadAhead;

  std::span<const uint8_t> ViewAfterRefill(uint64_t position, uint64_t max);
  size_t CopyAcrossRefills(uint64_t position, uint8_t* out, size_t count);

  File& file_;
  uint64_t size_;
  size_t block_size_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint64_t start_ = 0;  // file position of buffer_[0]
  uint64_t end_ = 0;    // one past the last buffered position
  bool failed_ = false;
  bool read_ahead_ = false;
  std::unique_ptr<ReadAhead> ahead_;
};

}  // namespace quadrel
