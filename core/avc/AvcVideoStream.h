// H.264 video as a VideoStream (core/media/VideoCodec.h): a stream of NAL units whose SPS declare
// the aspect (core/nal/ParameterSetStream.h), with H.264's NAL unit header and SPS.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/media/VideoCodec.h"

namespace quadrel::avc {

std::unique_ptr<VideoStream> MakeAvcVideoStream();

// Whether `head`, a file's first bytes, begins as an H.264 byte stream: zero bytes, 01 after at
// least two of them, then a NAL unit header (forbidden_zero_bit clear, nal_unit_type 1-23). An
// MPEG stream never does (its first start code's byte has the top bit set, or is 00).
bool BeginsAsAvcStream(std::span<const uint8_t> head);

}  // namespace quadrel::avc
