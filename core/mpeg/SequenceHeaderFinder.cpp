#include "core/mpeg/SequenceHeaderFinder.h"

#include <algorithm>

#include "core/mpeg/StartCodes.h"

namespace quadrel {
namespace {

// The conversion looks for its pattern within the first MiB.
constexpr uint64_t kConversionHeaderSearchBytes = 1048576;
// The analysis decodes the eight bytes after the start code.
constexpr uint32_t kDecodableHeaderBytes = 12;
constexpr uint32_t kPatternBytes = 8;

}  // namespace

SequenceHeaderWindow ConversionHeaderWindow(uint64_t stream_size) {
  return {std::min(stream_size, kConversionHeaderSearchBytes), kPatternBytes, false};
}

SequenceHeaderWindow AnalysisHeaderWindow(uint32_t head_length) {
  return {head_length, kDecodableHeaderBytes, true};
}

SequenceHeaderFinder::SequenceHeaderFinder(const SequenceHeaderWindow& window)
    : window_(window), state_(window.zeros_before ? 0u : 0xFFFFFFFFu) {}

bool SequenceHeaderFinder::Feed(std::span<const uint8_t> bytes) {
  size_t i = 0;
  while (!settled_ && i < bytes.size()) {
    if (start_) {
      // Collecting the rest of the pattern.
      const size_t take = std::min(bytes.size() - i, pattern_.size() - collected_);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i), take,
                  pattern_.begin() + static_cast<std::ptrdiff_t>(collected_));
      collected_ += take;
      i += take;
      settled_ = collected_ == pattern_.size();
      break;
    }
    if (fed_ >= window_.limit) {
      settled_ = true;  // nothing within the window
      break;
    }
    const size_t in_window =
        static_cast<size_t>(std::min<uint64_t>(bytes.size() - i, window_.limit - fed_));
    size_t k = i;
    for (; k < i + in_window; ++k) {
      state_ = (state_ << 8) | bytes[k];
      if (state_ != StartCode(kSequenceHeaderCode)) {
        continue;
      }
      const int64_t start = static_cast<int64_t>(fed_ + (k - i)) - 3;
      if (start == -1) {
        continue;  // -1 is "none" to the probe: such a header was never taken
      }
      if (start + static_cast<int64_t>(window_.bytes_needed) >
          static_cast<int64_t>(window_.limit)) {
        settled_ = true;  // cut off: no later header can be complete either
        return false;
      }
      start_ = start;
      // The start code's bytes, those before index 0 as the zeros the window began with.
      for (int64_t j = 0; j < 4; ++j) {
        pattern_[static_cast<size_t>(j)] = static_cast<uint8_t>(state_ >> (8 * (3 - j)));
      }
      collected_ = 4;
      ++k;
      break;
    }
    fed_ += k - i;
    i = k;
  }
  return !settled_;
}

std::optional<int64_t> FindFirstSequenceHeader(std::span<const uint8_t> bytes,
                                               const SequenceHeaderWindow& window) {
  SequenceHeaderFinder finder(window);
  finder.Feed(bytes);
  return finder.start();
}

}  // namespace quadrel
