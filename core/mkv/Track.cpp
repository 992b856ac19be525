#include "core/mkv/Track.h"

#include <array>
#include <string_view>

namespace quadrel::mkv {
namespace {

struct CodecName {
  std::string_view codec_id;
  CodecId codec;
  bool prefix;  // the codec ID begins so ("V_MPEG4/ISO/ASP")
};

constexpr std::array kCodecIds = {
    CodecName{"V_MPEG4/ISO/AVC", CodecId::kAvc, false},
    CodecName{"V_MPEGH/ISO/HEVC", CodecId::kHevc, false},
    CodecName{"V_MPEG1", CodecId::kMpegVideo, false},
    CodecName{"V_MPEG2", CodecId::kMpegVideo, false},
    CodecName{"V_MPEG4/ISO/", CodecId::kMpeg4Visual, true},
    CodecName{"V_MPEGI/ISO/VVC", CodecId::kVvc, false},
    CodecName{"V_AV1", CodecId::kAv1, false},
    CodecName{"V_VP8", CodecId::kVp8, false},
    CodecName{"V_VP9", CodecId::kVp9, false},
    CodecName{"V_PRORES", CodecId::kProRes, false},
    CodecName{"V_MJPEG", CodecId::kMotionJpeg, false},
};

ElementRead ReadVideo(ByteSource& source, const Element& video, TrackEntry& entry, Damage& damage) {
  return ForEachChild(source, video, damage, [&](const Element& element) {
    uint64_t value = 0;
    const bool read = ReadUnsigned(source, element, value);
    switch (element.id) {
      case kPixelWidth:
        entry.pixel_width = read ? value : 0;
        break;
      case kPixelHeight:
        entry.pixel_height = read ? value : 0;
        break;
      case kDisplayWidth:
      case kDisplayHeight:
        if (read && element.data_size() > 0) {
          auto& field = element.id == kDisplayWidth ? entry.display_width : entry.display_height;
          field = UnsignedField{element.data, static_cast<uint32_t>(element.data_size()), value};
        }
        break;
      case kDisplayUnit:
        entry.display_unit = read ? value : 0;
        break;
      default:
        break;
    }
    return ElementRead::kElement;
  });
}

}  // namespace

CodecId CodecOfCodecId(const std::string& codec_id) {
  for (const CodecName& name : kCodecIds) {
    if (codec_id == name.codec_id || (name.prefix && codec_id.starts_with(name.codec_id))) {
      return name.codec;
    }
  }
  return CodecId::kNone;
}

ElementRead ReadTrackEntry(ByteSource& source, const Element& element, TrackEntry& entry,
                           Damage& damage) {
  const ElementRead read = ForEachChild(source, element, damage, [&](const Element& child) {
    switch (child.id) {
      case kTrackNumber:
        ReadUnsigned(source, child, entry.number);
        break;
      case kTrackType:
        ReadUnsigned(source, child, entry.type);
        break;
      case kCodecId:
        entry.codec_id = ReadString(source, child);
        break;
      case kCodecPrivate:
        entry.codec_private = {child.data, child.data_size()};
        break;
      case kDefaultDuration:
        ReadUnsigned(source, child, entry.default_duration);
        break;
      case kContentEncodings:
        entry.encoded = true;
        break;
      case kVideo:
        return ReadVideo(source, child, entry, damage);
      default:
        break;
    }
    return source.failed() ? ElementRead::kReadFailed : ElementRead::kElement;
  });
  entry.codec = CodecOfCodecId(entry.codec_id);
  return read;
}

}  // namespace quadrel::mkv
