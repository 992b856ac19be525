// The header list file's line for a sequence header.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quadrel {

// The header list file's title after the video's path.
inline constexpr const char* kSequenceHeaderListTitle = "sequence header list";

// One line of the header list file, without its line end:
// "%12llu %08llx %02x %02x %02x %02x (%s)" with the position of the header's byte 7 in decimal
// and hexadecimal, the header bytes 4-7 (byte 7 as found), and "-" when those four bytes equal
// `buffer_bytes`, the bytes of the walker's current buffer that end at the matched byte, or "*"
// when they differ or fewer than four such bytes are in that buffer (a header split between two
// payloads or blocks).
std::string FormatHeaderListLine(uint64_t position, const std::array<uint8_t, 4>& header_bytes,
                                 std::span<const uint8_t> buffer_bytes);

}  // namespace quadrel
