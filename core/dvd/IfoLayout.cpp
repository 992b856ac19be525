/*
 * Decodes and rebuilds byte 0 of the video attributes, and finds where the manager's file keeps
 * its copies of that byte. Both kinds of file first pass the same head check, which proves that a
 * whole first sector is there. The manager parser then follows a sector number to the table and
 * each entry's offset to a file position, checking each bound before it reads through it. Nothing
 * is written here: callers get positions and new byte values.
 */
#include "core/dvd/IfoLayout.h"

#include <cstring>

namespace quadrel::dvd {
namespace {

constexpr char kManagerIdentifier[] = "DVDVIDEO-VMG";
constexpr char kTitleSetIdentifier[] = "DVDVIDEO-VTS";
constexpr size_t kIdentifierBytes = 12;

// Fields of the manager's information management table (vmgi_mat_t).
constexpr size_t kManagerTitleSetCountOffset = 0x3E;  // vmg_nr_of_title_sets
constexpr size_t kTitleSetTableSectorOffset = 0xD0;   // vts_atrt

// The title set attribute table (vts_atrt_t): entry count, its last byte, then the offsets.
constexpr uint64_t kTableHeaderBytes = 8;
constexpr uint64_t kTableLastByteOffset = 4;
// Within an entry (vts_attributes_t): the copy of the title attributes (vtstt_vobs_video_attr).
constexpr uint64_t kEntryTitleAttributesOffset = 0x108;
constexpr uint64_t kAttributeBytes = 2;

// Does no bounds check: the caller must have proved that both bytes lie within `bytes`.
uint16_t ReadU16(std::span<const uint8_t> bytes, uint64_t at) {
  return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

uint32_t ReadU32(std::span<const uint8_t> bytes, uint64_t at) {
  return (static_cast<uint32_t>(bytes[at]) << 24) | (static_cast<uint32_t>(bytes[at + 1]) << 16) |
         (static_cast<uint32_t>(bytes[at + 2]) << 8) | bytes[at + 3];
}

// The length is tested first, so that the comparison, and later reads at fixed offsets in the
// first sector, stay in bounds.
std::optional<IfoError> CheckHead(std::span<const uint8_t> bytes, const char* identifier) {
  if (bytes.size() < kIfoSectorBytes) {
    return IfoError::kTooShort;
  }
  if (std::memcmp(bytes.data(), identifier, kIdentifierBytes) != 0) {
    return IfoError::kWrongIdentifier;
  }
  return std::nullopt;
}

}  // namespace

VideoAttributes DecodeVideoAttributes(uint8_t byte0) {
  VideoAttributes attributes;
  attributes.mpeg_version = static_cast<uint8_t>(byte0 >> 6);
  attributes.video_format = static_cast<uint8_t>((byte0 >> 4) & 3);
  attributes.display_aspect_ratio = static_cast<uint8_t>((byte0 >> 2) & 3);
  attributes.permitted_df = static_cast<uint8_t>(byte0 & 3);
  return attributes;
}

// 0x43 (4:3, permitted_df 3) set to 16:9 gives the field 0x0C and the byte 0x4C; set back to 4:3
// it gives 0x43 again. The upper four bits pass through the mask unchanged.
uint8_t WithDisplayAspect(uint8_t byte0, uint8_t display_aspect_ratio) {
  const uint8_t permitted_df = display_aspect_ratio == kDisplayAspect16x9 ? 0 : 3;
  const auto field = static_cast<uint8_t>(((display_aspect_ratio & 3) << 2) | permitted_df);
  return static_cast<uint8_t>((byte0 & ~kIfoAspectBits) | field);
}

Expected<ManagerIfo, IfoError> ParseManagerIfo(std::span<const uint8_t> bytes) {
  if (const auto error = CheckHead(bytes, kManagerIdentifier)) {
    return MakeUnexpected(*error);
  }
  ManagerIfo manager;
  manager.title_set_count = ReadU16(bytes, kManagerTitleSetCountOffset);
  const uint64_t size = bytes.size();
  // Widened before multiplying: a 32-bit sector number times 2048 can exceed 32 bits but not 64,
  // so the bounds checks below cannot be fooled by a wrapped value.
  const uint64_t table = uint64_t{ReadU32(bytes, kTitleSetTableSectorOffset)} * kIfoSectorBytes;
  // Sector 0 is the management table itself: a table there is no table.
  if (table == 0 || table + kTableHeaderBytes > size) {
    return MakeUnexpected(IfoError::kTitleSetTable);
  }
  const uint16_t entries = ReadU16(bytes, table);
  // The field holds the offset of the last byte, counted from the table's start; adding 1 gives an
  // exclusive end.
  const uint64_t table_end = table + ReadU32(bytes, table + kTableLastByteOffset) + 1;
  const uint64_t offsets_end = kTableHeaderBytes + uint64_t{entries} * 4;
  if (table_end > size || table + offsets_end > table_end) {
    return MakeUnexpected(IfoError::kTitleSetTable);
  }
  if (entries != manager.title_set_count) {
    return MakeUnexpected(IfoError::kTitleSetCount);
  }
  for (uint64_t i = 0; i < entries; ++i) {
    const uint64_t entry = ReadU32(bytes, table + kTableHeaderBytes + 4 * i);
    const uint64_t attributes = table + entry + kEntryTitleAttributesOffset;
    // An entry must start behind the offset list and hold both attribute bytes before the table's
    // end, which is already known to lie within the file. With the table at 2048 and two entries,
    // the list ends at 16; an entry at 16 puts its attributes at 2048 + 16 + 264 = 2328.
    if (entry < offsets_end || attributes + kAttributeBytes > table_end) {
      return MakeUnexpected(IfoError::kTitleSetTable);
    }
    manager.title_attribute_positions.push_back(attributes);
  }
  return manager;
}

std::optional<IfoError> CheckTitleSetIfo(std::span<const uint8_t> bytes) {
  return CheckHead(bytes, kTitleSetIdentifier);
}

}  // namespace quadrel::dvd
