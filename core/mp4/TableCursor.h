// Reads the numbers of a box's table one after another through a small buffer of its own, without
// moving the source's stretch: the sample tables lie in the movie box, away from the samples they
// place, which the walk reads meanwhile. One thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/io/ByteSource.h"

namespace quadrel::mp4 {

class TableCursor {
public:
  TableCursor() = default;
  // The table's bytes [begin, end).
  TableCursor(ByteSource& source, uint64_t begin, uint64_t end)
      : source_(&source), next_(begin), end_(end) {}

  // The next number of `bytes` bytes (1 to 8), most significant first; none at the table's end
  // or after a failed read (failed()).
  std::optional<uint64_t> Next(uint32_t bytes);
  bool failed() const { return failed_; }

private:
  static constexpr size_t kBufferBytes = 4096;

  ByteSource* source_ = nullptr;
  uint64_t next_ = 0;  // file position of the first byte not in the buffer yet
  uint64_t end_ = 0;
  std::array<uint8_t, kBufferBytes> buffer_{};
  size_t held_ = 0;  // bytes in the buffer
  size_t at_ = 0;    // the next one to hand out
  bool failed_ = false;
};

}  // namespace quadrel::mp4
