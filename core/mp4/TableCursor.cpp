/*
 * Hands out a table's big-endian numbers from a small buffer, going back to the source only when
 * fewer bytes are left than the next number needs.
 */
#include "core/mp4/TableCursor.h"

#include <algorithm>
#include <cstring>

#include "core/mp4/Box.h"

namespace quadrel::mp4 {

std::optional<uint64_t> TableCursor::Next(uint32_t bytes) {
  if (held_ - at_ < bytes) {
    if (failed_ || source_ == nullptr) {
      return std::nullopt;
    }
    // A number can straddle two refills, so its leading bytes move to the front and the rest is
    // read in behind them.
    std::memmove(buffer_.data(), buffer_.data() + at_, held_ - at_);
    held_ -= at_;
    at_ = 0;
    const auto wanted = static_cast<size_t>(
        std::min<uint64_t>(buffer_.size() - held_, end_ > next_ ? end_ - next_ : 0));
    const size_t got = source_->CopyAside(next_, buffer_.data() + held_, wanted);
    if (got < wanted) {
      failed_ = true;  // the table lies in the file: a short copy is a failed read
    }
    next_ += got;
    held_ += got;
    if (held_ < bytes) {
      return std::nullopt;
    }
  }
  const uint64_t value = ReadBigEndian(buffer_.data() + at_, bytes);
  at_ += bytes;
  return value;
}

}  // namespace quadrel::mp4
