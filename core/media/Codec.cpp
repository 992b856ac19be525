#include "core/media/Codec.h"

namespace quadrel {

const char* CodecName(CodecId codec) {
  switch (codec) {
    case CodecId::kNone:
      return nullptr;
    case CodecId::kMpegVideo:
      return "MPEG-1/MPEG-2";
    case CodecId::kAvc:
      return "H.264";
    case CodecId::kHevc:
      return "HEVC";
    case CodecId::kMpeg4Visual:
      return "MPEG-4";
    case CodecId::kMvc:
      return "H.264 MVC";
    case CodecId::kVvc:
      return "VVC";
    case CodecId::kAvs:
      return "AVS";
    case CodecId::kVc1:
      return "VC-1";
  }
  return nullptr;
}

}  // namespace quadrel
