// The codecs a container can name for its video. A container maps its own identifiers (a transport
// stream's stream types, a sample entry, a codec ID) to one of these and knows nothing more of the
// codec; which of them Quadrel converts is decided where codecs and containers are paired.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace quadrel {

enum class CodecId : uint8_t {
  kNone,         // no video, or video the container does not name
  kMpegVideo,    // MPEG-1 or MPEG-2 video: sequence headers
  kAvc,          // H.264: sequence parameter sets
  kHevc,         // H.265
  kMpeg4Visual,  // MPEG-4 Part 2
  kMvc,          // an H.264 MVC sub-bitstream
  kVvc,          // H.266
  kAvs,          // AVS
  kVc1,          // VC-1
  kAv1,          // AV1
  kVp8,          // VP8
  kVp9,          // VP9
  kProRes,       // Apple ProRes
  kMotionJpeg,   // Motion JPEG
  kDv,           // DV
};

// A set of codecs (those Quadrel converts, say), a small value.
class CodecSet {
public:
  constexpr CodecSet() = default;
  constexpr CodecSet(std::initializer_list<CodecId> codecs) {
    for (const CodecId codec : codecs) {
      bits_ |= Bit(codec);
    }
  }
  constexpr bool contains(CodecId codec) const { return (bits_ & Bit(codec)) != 0; }
  constexpr CodecSet With(CodecId codec) const {
    CodecSet set = *this;
    set.bits_ |= Bit(codec);
    return set;
  }

private:
  static constexpr uint32_t Bit(CodecId codec) {
    return uint32_t{1} << static_cast<uint32_t>(codec);
  }
  uint32_t bits_ = 0;
};

// The name of a codec where a file is refused for it ("HEVC", "MPEG-4", ...); nullptr for kNone.
const char* CodecName(CodecId codec);

}  // namespace quadrel
