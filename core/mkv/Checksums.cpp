#include "core/mkv/Checksums.h"

#include <algorithm>
#include <array>

#include "core/container/FrameCutter.h"

namespace quadrel::mkv {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;  // reflected
constexpr uint32_t kOne = 0x80000000;         // the polynomial 1, reflected
constexpr uint64_t kCrcBytes = 4;

// a x b modulo the polynomial, both reflected.
uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t m = kOne; m != 0; m >>= 1) {
    if ((a & m) != 0) {
      product ^= b;
    }
    b = (b & 1) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x^(8 n) modulo the polynomial: the shift of n zero bytes.
uint32_t ZeroBytesShift(uint64_t n) {
  uint32_t power = kOne;
  uint32_t square = kOne >> 8;  // x^8
  for (; n != 0; n >>= 1) {
    if ((n & 1) != 0) {
      power = MultiplyModP(square, power);
    }
    square = MultiplyModP(square, square);
  }
  return power;
}

// The register after one byte fed to a register of zero.
uint32_t ByteRemainder(uint8_t byte) {
  uint32_t value = byte;
  for (int bit = 0; bit < 8; ++bit) {
    value = (value & 1) != 0 ? (value >> 1) ^ kPolynomial : value >> 1;
  }
  return value;
}

// The masters whose children may hold a change, and so a CRC-32 to put right.
bool Descended(ElementId id) {
  return id == kInfo || id == kTracks || id == kTrackEntry || id == kVideo || id == kCluster ||
         id == kBlockGroup;
}

std::span<const FieldChange> Within(std::span<const FieldChange> changes, uint64_t begin,
                                    uint64_t end) {
  const auto first = std::lower_bound(
      changes.begin(), changes.end(), begin,
      [](const FieldChange& change, uint64_t position) { return change.position < position; });
  const auto last = std::lower_bound(
      first, changes.end(), end,
      [](const FieldChange& change, uint64_t position) { return change.position < position; });
  return {first, last};
}

class Collector {
public:
  Collector(ByteSource& source, std::vector<ContainerField>& fields)
      : source_(source), fields_(fields) {}

  // The children of [begin, end) that hold a change; an unknown size child of the segment (a
  // live recording's cluster) is walked to where an element of the segment's level begins.
  bool Walk(uint64_t begin, uint64_t end, bool cut, std::span<const FieldChange> changes,
            std::vector<FieldChange>& written) {
    ElementCursor cursor(source_, begin, end, cut);
    Element element;
    while (!changes.empty()) {
      const ElementRead read = cursor.Next(element);
      if (read == ElementRead::kElement && element.position > changes.back().position) {
        return true;  // past the last change
      }
      if (read != ElementRead::kElement) {
        return read != ElementRead::kReadFailed;
      }
      if (element.unknown_size) {
        uint64_t child_end = end;
        if (!UnknownSizeEnd(element, cut, child_end)) {
          return false;
        }
        element.end = child_end;
        cursor.MoveTo(child_end);
      }
      const std::span<const FieldChange> held = Within(changes, element.position, element.end);
      if (!held.empty() && Descended(element.id) &&
          !Master(element, cut && cursor.cut_short(), held, written)) {
        return false;
      }
    }
    return true;
  }

private:
  // Puts right the master's own CRC-32 after those of its children.
  bool Master(const Element& master, bool cut, std::span<const FieldChange> changes,
              std::vector<FieldChange>& written) {
    std::vector<FieldChange> inner;
    if (!Walk(master.data, master.end, cut, changes, inner)) {
      return false;
    }
    ElementCursor cursor(source_, master.data, master.end, cut);
    Element first;
    if (cursor.Next(first) != ElementRead::kElement || first.id != kCrc32 ||
        first.data_size() != kCrcBytes || master.unknown_size || cut) {
      written.insert(written.end(), inner.begin(), inner.end());
      return true;  // no checksum of its own (or none that can hold: its end is not known)
    }
    std::array<uint8_t, kCrcBytes> bytes{};
    if (source_.CopyAside(first.data, bytes.data(), bytes.size()) != bytes.size()) {
      return false;
    }
    std::vector<FieldChange> covered(inner);
    const std::span<const FieldChange> own = Within(changes, first.end, master.end);
    covered.insert(covered.end(), own.begin(), own.end());
    std::sort(covered.begin(), covered.end(),
              [](const FieldChange& a, const FieldChange& b) { return a.position < b.position; });
    const uint32_t old_crc =
        static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    const uint32_t new_crc = old_crc ^ Crc32Delta(covered, first.end, master.end - first.end);
    ContainerField field{"CRC-32", first.data, kCrcBytes, ReadBigEndian(bytes.data(), 4), 0, 0};
    field.new_value = (new_crc & 0xFF) << 24 | (new_crc >> 8 & 0xFF) << 16 |
                      (new_crc >> 16 & 0xFF) << 8 | new_crc >> 24;
    fields_.push_back(field);
    written.insert(written.end(), inner.begin(), inner.end());
    AppendFieldChanges(field, written);
    return true;
  }

  // Where a cluster of unknown size ends: at the first element of the segment's level within.
  bool UnknownSizeEnd(const Element& element, bool cut, uint64_t& end) {
    ElementCursor children(source_, element.data, element.end, cut);
    Element child;
    for (;;) {
      const ElementRead read = children.Next(child);
      if (read == ElementRead::kReadFailed) {
        return false;
      }
      if (read != ElementRead::kElement || AtSegmentLevel(child.id)) {
        end = read == ElementRead::kElement ? child.position : element.end;
        return true;
      }
    }
  }

  ByteSource& source_;
  std::vector<ContainerField>& fields_;
};

}  // namespace

uint32_t Crc32(std::span<const uint8_t> data) {
  uint32_t crc = 0xFFFFFFFF;
  for (const uint8_t byte : data) {
    crc = (crc >> 8) ^ ByteRemainder(static_cast<uint8_t>((crc ^ byte) & 0xFF));
  }
  return crc ^ 0xFFFFFFFF;
}

uint32_t Crc32Delta(std::span<const FieldChange> changes, uint64_t begin, uint64_t length) {
  uint32_t delta = 0;
  for (const FieldChange& change : changes) {
    if (change.position < begin || change.position - begin >= length) {
      continue;
    }
    const uint64_t after = length - (change.position - begin) - 1;
    delta ^= MultiplyModP(ZeroBytesShift(after),
                          ByteRemainder(static_cast<uint8_t>(change.former ^ change.value)));
  }
  return delta;
}

std::vector<ContainerField> ChecksumFields(ByteSource& source, const SegmentBounds& segment,
                                           std::span<const FieldChange> changes) {
  std::vector<ContainerField> fields;
  std::vector<FieldChange> written;
  Collector collector(source, fields);
  if (!collector.Walk(segment.data, segment.end, segment.cut, changes, written)) {
    return {};
  }
  return fields;
}

}  // namespace quadrel::mkv
