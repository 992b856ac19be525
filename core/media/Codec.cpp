/*
 * Maps a codec to a string literal, so the pointer stays valid for the whole run and is not the
 * caller's to free.
 */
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
    case CodecId::kAv1:
      return "AV1";
    case CodecId::kVp8:
      return "VP8";
    case CodecId::kVp9:
      return "VP9";
    case CodecId::kProRes:
      return "ProRes";
    case CodecId::kMotionJpeg:
      return "Motion JPEG";
    case CodecId::kDv:
      return "DV";
  }
  // Reached only by a value outside the enumerators, such as a cast 200. Without a default label,
  // compilers can warn when a new codec lacks a case.
  return nullptr;
}

}  // namespace quadrel
