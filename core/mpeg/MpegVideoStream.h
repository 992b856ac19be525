// MPEG-1 and MPEG-2 video as a VideoStream (core/media/VideoCodec.h): the first sequence header is
// the start; every sequence header with its picture size and frame_rate_code belongs to the
// stream, and its aspect_ratio_information (the high four bits of byte 7) takes the target.
#pragma once

#include <cstdint>
#include <memory>

#include "core/media/VideoCodec.h"
#include "core/mpeg/BitFields.h"

namespace quadrel {

// A stream read as `reading` says. With kFileBytes the start must lie whole, up to its byte 7,
// within the first `head_limit` bytes fed (the conversion's window); with kPayload it is the first
// sequence header whose eight bytes after the start code arrive without a break and whose aspect
// and frame-rate codes are not forbidden (0), and a sequence extension after it makes the stream
// MPEG-2.
std::unique_ptr<VideoStream> MakeMpegVideoStream(HeadReading reading, uint64_t head_limit);

// Recognises MPEG video by a sequence header in a stream's bytes: 00 00 01 B3 followed by a picture
// size and aspect and frame-rate codes that are not forbidden (0), whole within bytes that follow
// each other.
std::unique_ptr<CodecRecogniser> MakeMpegRecogniser();

// What the analysis shows of MPEG video whose first sequence header decodes to `header`.
VideoDescription DescribeMpegVideo(const SequenceHeaderFields& header, int32_t mpeg_version);

// The name of aspect code `code` (its low four bits) in the MPEG version's table.
const char* MpegAspectName(int32_t mpeg_version, int32_t code);

}  // namespace quadrel
