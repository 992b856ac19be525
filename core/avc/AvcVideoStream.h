// H.264 video as a VideoStream (core/media/VideoCodec.h): the first whole SPS that reads is the
// start and gives the coded picture size; every SPS of that size belongs to the stream, and its
// aspect_ratio_idc takes the target, only the field's bits changing (one byte, or the end of one
// and the start of the next, each with its own former value and the field's bits).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/media/VideoCodec.h"

namespace quadrel::avc {

std::unique_ptr<VideoStream> MakeAvcVideoStream();

// Whether `head`, a file's first bytes, begins as an H.264 byte stream: zero bytes, 01 after at
// least two of them, then a NAL unit header (forbidden_zero_bit clear, nal_unit_type 1-23). An
// MPEG stream never does (its first start code's byte has the top bit set, or is 00).
bool BeginsAsAvcStream(std::span<const uint8_t> head);

// The header list file's title after the video's path.
inline constexpr const char* kParameterSetListTitle = "sequence parameter set list";

// One line of an H.264 header list file, without its line end: "%12llu %08llx %3d %s" with the
// position of the SPS's aspect field (its first byte) in decimal and hexadecimal, its
// aspect_ratio_idc and `aspect_name`; "-" in place of the value where the SPS has no aspect field
// (the position is then that of its NAL header byte).
std::string FormatParameterSetListLine(uint64_t position, std::optional<uint8_t> aspect_ratio_idc,
                                       const std::string& aspect_name);

}  // namespace quadrel::avc
