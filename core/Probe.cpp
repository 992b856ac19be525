#include "core/Probe.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "core/container/SystemCodes.h"
#include "core/io/File.h"
#include "core/mpeg/SequenceHeaderFinder.h"
#include "core/mpeg/StartCodes.h"

namespace quadrel {
namespace {

// CountTrailingZeros holds at most this much of the file at a time.
constexpr uint32_t kZeroScanChunkBytes = 1048576;

// What a decode needs after the 4 bytes of a start code.
constexpr int64_t kPackHeaderBytes = 5;      // marker bits and the 33-bit clock reference
constexpr int64_t kSequenceHeaderBytes = 8;  // sizes, aspect, frame rate, bit rate, buffer size

// The system clock runs at 90 kHz; kept in extended precision for the product.
constexpr long double kSecondsPerClockTick = 1.0L / 90000.0L;

// True when the `needed` bytes after a start code found at `position` all lie in a buffer of
// `length` bytes. The window of the forward scan starts at zero, so a match in the first bytes
// can give a position of -2; its following bytes still lie in the buffer.
bool FollowingBytesFit(int64_t position, int64_t needed, uint32_t length) {
  const int64_t first = position + kStartCodeBytes;
  return first >= 0 && first + needed <= static_cast<int64_t>(length);
}

const uint8_t* FollowingBytes(const uint8_t* buffer, int64_t position) {
  return buffer + static_cast<size_t>(position + kStartCodeBytes);
}

// Calls `found(position, code)` for each start code 00 00 01 `code` in `buffer`, in order, as a
// four-byte window moved over it byte by byte from a start at zero sees them: the bytes before the
// buffer count as zeros, so a start code cut off at its front begins at -1 or -2; one whose code
// byte lies past the end is not seen. Stops when `found` returns false. Jumps from one 01 to the
// next (memchr) instead of moving the window over every byte.
template <typename Found>
void ForEachStartCode(const uint8_t* buffer, uint32_t length, Found found) {
  const uint8_t* end = buffer + length;
  for (const uint8_t* one = buffer; one < end;) {
    one = static_cast<const uint8_t*>(std::memchr(one, 0x01, static_cast<size_t>(end - one)));
    if (one == nullptr || one + 1 >= end) {
      return;
    }
    const auto at = one - buffer;
    if ((at < 1 || one[-1] == 0x00) && (at < 2 || one[-2] == 0x00) &&
        !found(static_cast<int64_t>(at) - 2, one[1])) {
      return;
    }
    ++one;
  }
}

}  // namespace

std::optional<int64_t> CountTrailingZeros(const char* path) {
  auto file = File::Open(path, AccessMode::kRead);
  if (!file) {
    return std::nullopt;
  }
  return CountTrailingZeros(*file);
}

std::optional<int64_t> CountTrailingZeros(File& file) {
  const std::optional<uint64_t> end = file.CurrentSize();
  if (!end || *end == 0) {
    // Nothing to read: an empty file has no data end to find.
    return std::nullopt;
  }
  const uint64_t size = *end;
  const uint32_t buffer_bytes =
      size < kZeroScanChunkBytes ? static_cast<uint32_t>(size) : kZeroScanChunkBytes;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[buffer_bytes]);
  if (!buffer) {
    return std::nullopt;
  }

  uint64_t remaining = size;
  uint64_t scanned = 0;
  while (remaining > 0) {
    const uint32_t chunk =
        remaining < buffer_bytes ? static_cast<uint32_t>(remaining) : buffer_bytes;
    const uint64_t chunk_start = size - scanned - chunk;
    // A short read (the file shrank meanwhile) would leave bytes of the chunk unknown.
    if (file.ReadAt(chunk_start, buffer.get(), chunk) != chunk) {
      return std::nullopt;
    }
    for (uint32_t j = chunk; j-- > 0;) {
      if (buffer[j] != 0) {
        return static_cast<int64_t>(scanned + (chunk - 1 - j));
      }
    }
    scanned += chunk;
    remaining -= chunk;
  }
  // Every byte of the file is zero.
  return static_cast<int64_t>(size);
}

void ScanStartCodes(const uint8_t* head, const uint8_t* tail, ProbeRecord& probe) {
  ProbeResult& r = probe.result;
  r.first_pack = -1;
  r.first_sequence_header = -1;
  r.first_extension = -1;
  r.last_pack = -1;
  r.prefix_missing = 255;

  if (r.head_length >= 3 && head[0] == 0x00 && head[1] == 0x00 && head[2] == 0x01) {
    r.prefix_missing = 0;
  }

  // Forward: the window holds the four bytes ending at i, so a match begins at i - 3. The window
  // starts at zero, so matches in the first three bytes give -2 or -1; -1 stays "none".
  // The first sequence header comes from the container layer's search, over the same window.
  const std::optional<int64_t> first_header = FindFirstSequenceHeader(
      std::span<const uint8_t>(head, r.head_length), AnalysisHeaderWindow(r.head_length));
  r.first_sequence_header = first_header.value_or(-1);

  int64_t first_group = -1;
  ForEachStartCode(head, r.head_length, [&](int64_t position, uint8_t code) {
    switch (code) {
      case kPackCode:
        if (r.first_pack == -1 && FollowingBytesFit(position, kPackHeaderBytes, r.head_length)) {
          r.first_pack = position;
        }
        break;
      case kExtensionCode:
        if (r.first_extension == -1) {
          r.first_extension = position;
        }
        break;
      case kGroupCode:
        if (first_group == -1) {
          first_group = position;
        }
        break;
      default:
        break;
    }
    return r.first_pack == -1 || r.first_sequence_header == -1 || r.first_extension == -1 ||
           first_group == -1;
  });

  // Backward, the last pack whose following bytes lie in the tail: the one at the highest index,
  // index 0 left out (the backward window never examines it).
  int64_t last_pack_index = -1;
  ForEachStartCode(tail, r.tail_length, [&](int64_t index, uint8_t code) {
    if (code == kPackCode && index >= 1 &&
        FollowingBytesFit(index, kPackHeaderBytes, r.tail_length)) {
      last_pack_index = index;
    }
    return true;
  });
  if (last_pack_index != -1) {
    r.last_pack = r.tail_offset + last_pack_index;
  }
}

void DeriveStreamInfo(const uint8_t* head, const uint8_t* tail, ProbeRecord& probe) {
  const ProbeResult& r = probe.result;
  StreamInfo& info = probe.info;
  info = StreamInfo{};

  if (r.first_sequence_header != -1 &&
      FollowingBytesFit(r.first_sequence_header, kSequenceHeaderBytes, r.head_length)) {
    DecodeSequenceHeader(FollowingBytes(head, r.first_sequence_header), info.sequence_header);
  }

  int32_t version = 0;
  uint32_t first_clock = 0;
  uint32_t last_clock = 0;
  if (r.first_pack != -1 && FollowingBytesFit(r.first_pack, kPackHeaderBytes, r.head_length)) {
    const PackHeaderFields pack = DecodePackHeader(FollowingBytes(head, r.first_pack));
    version = pack.pack_version;
    first_clock = pack.scr;
  }
  if (r.last_pack != -1) {
    const int64_t index = r.last_pack - r.tail_offset;
    if (FollowingBytesFit(index, kPackHeaderBytes, r.tail_length)) {
      const PackHeaderFields pack = DecodePackHeader(FollowingBytes(tail, index));
      version = pack.pack_version;
      last_clock = pack.scr;
    }
  }

  // The clock difference wraps like the 32 bits that hold it: a last clock below the first one
  // gives a long time, not a negative one.
  const uint32_t ticks = last_clock - first_clock;
  info.scr_duration = static_cast<double>(static_cast<long double>(ticks) * kSecondsPerClockTick);

  if (version != 0) {
    info.mpeg_version = version;
  } else {
    info.mpeg_version = r.first_extension != -1 ? 2 : 1;
  }
}

std::string FormatWithThousands(int64_t value) {
  const std::string text = std::to_string(value);
  const size_t sign = (!text.empty() && text[0] == '-') ? 1 : 0;
  const size_t digits = text.size() - sign;
  std::string out = text.substr(0, sign);
  for (size_t i = 0; i < digits; ++i) {
    if (i > 0 && (digits - i) % 3 == 0) {
      out += ',';
    }
    out += text[sign + i];
  }
  return out;
}

std::optional<std::string> FormatPlayingTime(double seconds) {
  // Negative times (and values whose whole part does not fit 32 bits) have no text.
  if (!(seconds >= 0.0) || seconds >= 2147483648.0) {
    return std::nullopt;
  }
  const int32_t whole = static_cast<int32_t>(seconds);
  const int32_t hours = whole / 3600;
  const int32_t minutes = (whole % 3600) / 60;
  const int32_t secs = whole % 60;
  const double fraction = seconds - static_cast<double>(hours * 3600 + minutes * 60 + secs);

  // The milliseconds are the first three of six printed decimals: 0.9999996 prints as 1.000000
  // and gives 000, with nothing carried into the seconds.
  char decimals[32];
  std::snprintf(decimals, sizeof decimals, "%f", fraction);
  int32_t milliseconds = 0;
  const char* point = decimals;
  while (*point != '\0' && *point != '.') {
    ++point;
  }
  if (*point == '.') {
    for (int digit = 1; digit <= 3 && point[digit] >= '0' && point[digit] <= '9'; ++digit) {
      milliseconds = milliseconds * 10 + (point[digit] - '0');
    }
  }

  char text[64];
  std::snprintf(text, sizeof text, "%d:%.2d:%.2d.%.3d", hours, minutes, secs, milliseconds);
  return std::string(text);
}

}  // namespace quadrel
