// The elements of Matroska and WebM files (EBML): each an ID of 1 to 4 bytes (its length told by
// its first byte's leading zeros, the marker bit kept in the ID), a size of 1 to 8 bytes (the same
// way, the marker bit dropped; all value bits set: unknown, as a live recording writes a segment
// or a cluster), then its data; a master element's data is more elements. Read through a
// ByteSource, a header at a time and aside, so that the data between is neither read nor mapped.
#pragma once

#include <cstdint>
#include <string>

#include "core/io/ByteSource.h"

namespace quadrel::mkv {

using ElementId = uint32_t;

// The IDs Quadrel reads.
constexpr ElementId kEbmlHeader = 0x1A45DFA3;
constexpr ElementId kDocType = 0x4282;
constexpr ElementId kSegment = 0x18538067;
constexpr ElementId kSeekHead = 0x114D9B74;
constexpr ElementId kInfo = 0x1549A966;
constexpr ElementId kTimestampScale = 0x2AD7B1;
constexpr ElementId kDuration = 0x4489;
constexpr ElementId kTracks = 0x1654AE6B;
constexpr ElementId kTrackEntry = 0xAE;
constexpr ElementId kTrackNumber = 0xD7;
constexpr ElementId kTrackType = 0x83;
constexpr ElementId kCodecId = 0x86;
constexpr ElementId kCodecPrivate = 0x63A2;
constexpr ElementId kDefaultDuration = 0x23E383;
constexpr ElementId kVideo = 0xE0;
constexpr ElementId kPixelWidth = 0xB0;
constexpr ElementId kPixelHeight = 0xBA;
constexpr ElementId kDisplayWidth = 0x54B0;
constexpr ElementId kDisplayHeight = 0x54BA;
constexpr ElementId kDisplayUnit = 0x54B2;
constexpr ElementId kContentEncodings = 0x6D80;
constexpr ElementId kContentEncryption = 0x5035;
constexpr ElementId kCluster = 0x1F43B675;
constexpr ElementId kSimpleBlock = 0xA3;
constexpr ElementId kBlockGroup = 0xA0;
constexpr ElementId kBlock = 0xA1;
constexpr ElementId kCues = 0x1C53BB6B;
constexpr ElementId kVoid = 0xEC;
constexpr ElementId kCrc32 = 0xBF;

// "Cluster"; an ID Quadrel does not name as "0x" and its hexadecimal digits.
std::string ElementName(ElementId id);

struct Element {
  ElementId id = 0;
  uint64_t position = 0;  // of its first byte (its ID)
  uint64_t data = 0;      // of the first byte of its data
  uint64_t end = 0;       // one past its last byte (for an unknown size: its parent's end)
  bool unknown_size = false;
  uint64_t data_size() const { return end - data; }
};

// Where a file's structure is damaged: the element whose size runs past its parent or the file,
// or whose content cannot be read as what it is (a block's lacing).
struct Damage {
  ElementId id = 0;
  uint64_t position = 0;
};

enum class ElementRead {
  kElement,     // the next element
  kEnd,         // no more elements: the data's end
  kDamaged,     // an ID or size that cannot be read, or a size past the end
  kReadFailed,  // a read of the file failed
};

// The elements of one master element's data (or the file's), one after another. `end` is where
// the data ends; with `cut`, the file's end cuts it short, and the last element may run past it:
// it ends at `end` and says so (cut_short()).
class ElementCursor {
public:
  ElementCursor(ByteSource& source, uint64_t begin, uint64_t end, bool cut = false)
      : source_(&source), at_(begin), end_(end), cut_(cut) {}

  ElementRead Next(Element& element);
  // After kElement: whether the file's end cut the element short.
  bool cut_short() const { return cut_short_; }
  // After kDamaged: the element.
  const Damage& damage() const { return damage_; }
  // Where the next element would begin: after an element of unknown size, set it to where that
  // element's children ended.
  void MoveTo(uint64_t position) { at_ = position; }

private:
  ElementRead Damaged(ElementId id);

  ByteSource* source_;
  uint64_t at_;
  uint64_t end_;
  bool cut_;
  bool cut_short_ = false;
  Damage damage_;
};

// Calls `visit(element)` with each element of the master element `parent`'s data in turn, until it
// returns other than kElement. kElement when every element was visited; else the visit's answer,
// or kDamaged (with `damage`) or kReadFailed from the data itself.
template <typename Visit>
ElementRead ForEachChild(ByteSource& source, const Element& parent, Damage& damage, Visit&& visit) {
  ElementCursor cursor(source, parent.data, parent.end);
  Element element;
  for (;;) {
    const ElementRead read = cursor.Next(element);
    if (read == ElementRead::kDamaged) {
      damage = cursor.damage();
    }
    if (read != ElementRead::kElement) {
      return read == ElementRead::kEnd ? ElementRead::kElement : read;
    }
    const ElementRead visited = visit(element);
    if (visited != ElementRead::kElement) {
      return visited;
    }
  }
}

// An unsigned integer element's value (its data, at most 8 bytes, most significant first); a
// float element's (4 or 8 bytes); a string element's (up to 64 bytes, ending at a zero byte).
// None (or an empty string) when the data is not of that kind or a read failed.
bool ReadUnsigned(ByteSource& source, const Element& element, uint64_t& value);
bool ReadFloat(ByteSource& source, const Element& element, double& value);
std::string ReadString(ByteSource& source, const Element& element);

// The length of the variable-size integer that begins with `first` (1 to 8); 0 when it is none.
uint32_t VintLength(uint8_t first);

}  // namespace quadrel::mkv
