// HEVC video as a VideoStream (core/media/VideoCodec.h): a stream of NAL units whose SPS declare
// the aspect (core/nal/ParameterSetStream.h), with HEVC's two-byte NAL unit header, its SPS and
// its configuration record (hvcC).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/media/VideoCodec.h"

namespace quadrel::hevc {

std::unique_ptr<VideoStream> MakeHevcVideoStream();

// Whether `head`, a file's first bytes, begins as an HEVC byte stream: zero bytes, 01 after at
// least two of them, then a NAL unit header (forbidden_zero_bit clear, nuh_layer_id 0,
// nuh_temporal_id_plus1 not 0) of a unit a stream begins with: a parameter set (VPS, SPS, PPS,
// with TemporalId 0), an access unit delimiter or a prefix SEI. The units H.264 streams begin with
// (an access unit delimiter, SPS, PPS, SEI or slice) never read so (their type and nal_ref_idc
// give another HEVC type, or the byte after them another layer), nor does an MPEG stream's first
// start code.
bool BeginsAsHevcStream(std::span<const uint8_t> head);

}  // namespace quadrel::hevc
