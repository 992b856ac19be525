/*
 * Serves reads of a file from one buffer, which holds the file's bytes from start_ up to end_.
 * Allocate has to succeed before a refill can deliver anything. A read that brings no bytes sets
 * failed_, and from then on the file is not read again, though CopyAside still serves what the
 * buffer holds.
 */
#include "core/ByteSource.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quadrel {
namespace {

// LargeFile moves at most 4 GiB - 1 bytes per call.
constexpr size_t kMaxRead = 0xFFFFFFFFu;

}  // namespace

ByteSource::ByteSource(LargeFile& file, uint64_t file_size, size_t block_size)
    : file_(file), size_(file_size), block_size_(std::clamp<size_t>(block_size, 1, kMaxRead)) {}

bool ByteSource::Allocate() {
  buffer_.reset(new (std::nothrow) uint8_t[block_size_]);
  start_ = end_ = 0;
  return buffer_ != nullptr;
}

std::span<const uint8_t> ByteSource::ViewAfterRefill(uint64_t position, uint64_t max) {
  if (failed_ || position >= size_ || !buffer_ || max == 0) {
    return {};
  }
  // Emptied before the read overwrites the buffer, so a failed read leaves no stale range behind.
  start_ = end_ = position;
  const uint64_t wanted = std::min<uint64_t>(block_size_, size_ - position);
  const uint32_t n = ReadAt(file_, position, buffer_.get(), static_cast<uint32_t>(wanted));
  if (n == 0) {
    failed_ = true;
    return {};
  }
  // A short read just makes the range shorter.
  end_ = position + n;
  return {buffer_.get(), static_cast<size_t>(std::min<uint64_t>(n, max))};
}

// A count below `count` means the end of the file or a failure; failed_ tells which.
size_t ByteSource::CopyAcrossRefills(uint64_t position, uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    const auto view = View(position + done, count - done);
    if (view.empty()) {
      break;
    }
    std::memcpy(out + done, view.data(), view.size());
    done += view.size();
  }
  return done;
}

// Reads past the buffer straight into `out`, so the buffered range stays as it was.
size_t ByteSource::CopyAside(uint64_t position, uint8_t* out, size_t count) {
  if (position >= start_ && position + count <= end_) {
    std::memcpy(out, buffer_.get() + (position - start_), count);
    return count;
  }
  if (failed_ || position >= size_) {
    return 0;
  }
  count = static_cast<size_t>(std::min<uint64_t>(count, size_ - position));
  const uint32_t n = ReadAt(file_, position, out, static_cast<uint32_t>(count));
  if (n == 0) {
    failed_ = true;
  }
  return n;
}

}  // namespace quadrel
