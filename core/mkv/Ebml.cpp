/*
 * Decodes EBML element headers one at a time and reads the small values some elements hold.
 * ElementCursor::Next copies just enough bytes for the longest header, checks the element against
 * the end of the enclosing data and moves on to the element's end, so the data between is skipped.
 * A caller descends by starting another cursor on an element's data, as ForEachChild does.
 * Failures are told apart as damage, which is kept with its position, and failed reads.
 */
#include "core/mkv/Ebml.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "core/container/FrameCutter.h"

namespace quadrel::mkv {
namespace {

constexpr uint32_t kMaxIdBytes = 4;
constexpr uint32_t kMaxSizeBytes = 8;
constexpr size_t kMaxStringBytes = 64;

struct Named {
  ElementId id;
  const char* name;
};

constexpr std::array kNames = {
    Named{kEbmlHeader, "EBML"},
    Named{kSegment, "Segment"},
    Named{kSeekHead, "SeekHead"},
    Named{kInfo, "Info"},
    Named{kTracks, "Tracks"},
    Named{kTrackEntry, "TrackEntry"},
    Named{kVideo, "Video"},
    Named{kCodecPrivate, "CodecPrivate"},
    Named{kContentEncodings, "ContentEncodings"},
    Named{kCluster, "Cluster"},
    Named{kSimpleBlock, "SimpleBlock"},
    Named{kBlockGroup, "BlockGroup"},
    Named{kBlock, "Block"},
    Named{kCues, "Cues"},
    Named{kVoid, "Void"},
    Named{kCrc32, "CRC-32"},
};

}  // namespace

std::string ElementName(ElementId id) {
  for (const Named& named : kNames) {
    if (named.id == id) {
      return named.name;
    }
  }
  std::array<char, 16> text{};
  // "0x", eight digits and the closing zero take 11 of the 16 characters.
  std::snprintf(text.data(), text.size(), "0x%X", static_cast<unsigned>(id));
  return text.data();
}

uint32_t VintLength(uint8_t first) {
  // 0x1A is 00011010 in binary: three leading zeros, so 4 bytes. 0x80 gives 1. A zero byte has no
  // marker bit and gives 0.
  return first == 0 ? 0 : static_cast<uint32_t>(std::countl_zero(first)) + 1;
}

ElementRead ElementCursor::Damaged(ElementId id) {
  damage_ = {id, at_};
  return ElementRead::kDamaged;
}

// The cursor moves on only with kElement; after any other answer `at_` still marks the element
// that was tried.
ElementRead ElementCursor::Next(Element& element) {
  cut_short_ = false;
  if (at_ >= end_) {
    return ElementRead::kEnd;
  }
  std::array<uint8_t, kMaxIdBytes + kMaxSizeBytes> header{};
  // Near the end fewer than 12 bytes are left, and asking for more would look like a failed read.
  const auto wanted = static_cast<size_t>(std::min<uint64_t>(header.size(), end_ - at_));
  if (source_->CopyAside(at_, header.data(), wanted) != wanted) {
    return ElementRead::kReadFailed;
  }
  const uint32_t id_bytes = VintLength(header[0]);
  if (id_bytes == 0 || id_bytes > kMaxIdBytes) {
    return Damaged(0);
  }
  // This must come before header[id_bytes] is looked at: no byte of the size was read.
  if (id_bytes >= wanted) {
    return cut_ ? ElementRead::kEnd : Damaged(0);  // a header the file's end cut off
  }
  const auto id = static_cast<ElementId>(ReadBigEndian(header.data(), id_bytes));
  const uint32_t size_bytes = VintLength(header[id_bytes]);
  if (size_bytes == 0) {
    return Damaged(id);
  }
  if (id_bytes + size_bytes > wanted) {
    return cut_ ? ElementRead::kEnd : Damaged(id);
  }
  // The marker is the bit just above the value bits. For the size bytes 40 02 it is 0x4000, and
  // masking leaves 2. A single byte FF leaves 127, all value bits set, which means unknown.
  const uint64_t marker = uint64_t{1} << (7 * size_bytes);
  const uint64_t size = ReadBigEndian(&header[id_bytes], size_bytes) & (marker - 1);
  element.id = id;
  element.position = at_;
  element.data = at_ + id_bytes + size_bytes;
  element.unknown_size = size == marker - 1;
  if (element.unknown_size) {
    // The size is compared with the room left, not added to the position first, since a huge size
    // could overflow the sum.
    element.end = end_;
  } else if (size <= end_ - element.data) {
    element.end = element.data + size;
  } else if (cut_) {
    element.end = end_;  // the file ends within it
    cut_short_ = true;
  } else {
    return Damaged(id);
  }
  // After an element of unknown size this is the end of all the data, which is why the caller has
  // to use MoveTo.
  at_ = element.end;
  return ElementRead::kElement;
}

bool ReadUnsigned(ByteSource& source, const Element& element, uint64_t& value) {
  std::array<uint8_t, 8> bytes{};
  const uint64_t size = element.data_size();
  // The size is checked first, so the copy cannot run past the 8 bytes; `value` is untouched on
  // failure.
  if (size > bytes.size() ||
      source.CopyAside(element.data, bytes.data(), static_cast<size_t>(size)) != size) {
    return false;
  }
  value = ReadBigEndian(bytes.data(), static_cast<uint32_t>(size));
  return true;
}

bool ReadFloat(ByteSource& source, const Element& element, double& value) {
  uint64_t bits = 0;
  const uint64_t size = element.data_size();
  if ((size != 4 && size != 8) || !ReadUnsigned(source, element, bits)) {
    return false;
  }
  if (size == 4) {
    // Four bytes are a single-precision pattern and must be read as one before widening: 3FC00000
    // is 1.5.
    value = std::bit_cast<float>(static_cast<uint32_t>(bits));
  } else {
    value = std::bit_cast<double>(bits);
  }
  return true;
}

std::string ReadString(ByteSource& source, const Element& element) {
  std::array<char, kMaxStringBytes> text{};
  const auto size = static_cast<size_t>(std::min<uint64_t>(element.data_size(), text.size()));
  if (source.CopyAside(element.data, reinterpret_cast<uint8_t*>(text.data()), size) != size) {
    return {};
  }
  // A string that fills all 64 characters has no zero byte after it, so the search is bounded by
  // `size`.
  return {text.data(), strnlen(text.data(), size)};
}

}  // namespace quadrel::mkv
