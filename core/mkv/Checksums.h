// The CRC-32 elements that cover changed bytes. A master element whose first child is a CRC-32
// element (as FFmpeg writes the segment's info, tracks and clusters) keeps there the checksum of
// the rest of its data (CRC-32 of ISO 3309, least significant byte first). CRC-32 is linear in
// its data, so the new checksum follows from the old one and the changed bytes alone: the
// elements' data is never read, however long.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/container/ContainerField.h"
#include "core/io/ByteSource.h"
#include "core/media/FieldChange.h"
#include "core/mkv/Blocks.h"

namespace quadrel::mkv {

// The checksum of `data` (CRC-32 of ISO 3309, as zlib's crc32).
uint32_t Crc32(std::span<const uint8_t> data);

// What changing `changes` bytes does to the CRC of `length` bytes from `begin` that holds them
// (those outside are no part of it): the value to XOR with the old checksum.
uint32_t Crc32Delta(std::span<const FieldChange> changes, uint64_t begin, uint64_t length);

// The CRC-32 elements of the segment whose element holds one of `changes` (sorted by position),
// in the order they are to be written (an inner element's before its parent's, which covers it),
// each with its new value (the field is the checksum's bytes read most significant first). None
// where a read failed.
std::vector<ContainerField> ChecksumFields(ByteSource& source, const SegmentBounds& segment,
                                           std::span<const FieldChange> changes);

}  // namespace quadrel::mkv
