#include "core/mp4/SampleEntry.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quadrel::mp4 {
namespace {

// A visual sample entry's fields before the boxes within it: reserved and data_reference_index
// (8), pre-defined and reserved (16; QuickTime's version, vendor and qualities), width and height
// (2 each), resolutions, a reserved word, frame count, compressor name (32), depth and a
// pre-defined word (QuickTime's colour table id).
constexpr uint64_t kVisualFieldsBytes = 78;
constexpr uint64_t kWidthOffset = 24;
constexpr uint64_t kPixelAspectBytes = 8;
// An esds box's descriptors are read up to this many bytes (they are a few dozen).
constexpr uint64_t kMaxDescriptorBytes = 65536;
constexpr uint8_t kEsDescriptorTag = 0x03;
constexpr uint8_t kDecoderConfigTag = 0x04;
constexpr uint8_t kDecoderSpecificTag = 0x05;

struct EntryType {
  FourCc tag;
  CodecId codec;
};

// The sample entry types of video, by the codec they name. MPEG-2 in QuickTime comes under many
// names: HDV, XDCAM (EX, HD, HD422), IMX.
constexpr std::array kEntryTypes = {
    EntryType{Tag("avc1"), CodecId::kAvc},        EntryType{Tag("avc3"), CodecId::kAvc},
    EntryType{Tag("hvc1"), CodecId::kHevc},       EntryType{Tag("hev1"), CodecId::kHevc},
    EntryType{Tag("m2v1"), CodecId::kMpegVideo},  EntryType{Tag("mp2v"), CodecId::kMpegVideo},
    EntryType{Tag("m1v1"), CodecId::kMpegVideo},  EntryType{Tag("m1v "), CodecId::kMpegVideo},
    EntryType{Tag("mp1v"), CodecId::kMpegVideo},  EntryType{Tag("AVmp"), CodecId::kMpegVideo},
    EntryType{Tag("hdv1"), CodecId::kMpegVideo},  EntryType{Tag("hdv2"), CodecId::kMpegVideo},
    EntryType{Tag("hdv3"), CodecId::kMpegVideo},  EntryType{Tag("hdv4"), CodecId::kMpegVideo},
    EntryType{Tag("hdv5"), CodecId::kMpegVideo},  EntryType{Tag("hdv6"), CodecId::kMpegVideo},
    EntryType{Tag("hdv7"), CodecId::kMpegVideo},  EntryType{Tag("hdv8"), CodecId::kMpegVideo},
    EntryType{Tag("hdv9"), CodecId::kMpegVideo},  EntryType{Tag("hdva"), CodecId::kMpegVideo},
    EntryType{Tag("xdv1"), CodecId::kMpegVideo},  EntryType{Tag("xdv2"), CodecId::kMpegVideo},
    EntryType{Tag("xdv3"), CodecId::kMpegVideo},  EntryType{Tag("xdv4"), CodecId::kMpegVideo},
    EntryType{Tag("xdv5"), CodecId::kMpegVideo},  EntryType{Tag("xdv6"), CodecId::kMpegVideo},
    EntryType{Tag("xdv7"), CodecId::kMpegVideo},  EntryType{Tag("xdv8"), CodecId::kMpegVideo},
    EntryType{Tag("xdv9"), CodecId::kMpegVideo},  EntryType{Tag("xdva"), CodecId::kMpegVideo},
    EntryType{Tag("xdvb"), CodecId::kMpegVideo},  EntryType{Tag("xdvc"), CodecId::kMpegVideo},
    EntryType{Tag("xdvd"), CodecId::kMpegVideo},  EntryType{Tag("xdve"), CodecId::kMpegVideo},
    EntryType{Tag("xdvf"), CodecId::kMpegVideo},  EntryType{Tag("xdhd"), CodecId::kMpegVideo},
    EntryType{Tag("xdh2"), CodecId::kMpegVideo},  EntryType{Tag("xd54"), CodecId::kMpegVideo},
    EntryType{Tag("xd55"), CodecId::kMpegVideo},  EntryType{Tag("xd59"), CodecId::kMpegVideo},
    EntryType{Tag("xd5a"), CodecId::kMpegVideo},  EntryType{Tag("xd5b"), CodecId::kMpegVideo},
    EntryType{Tag("xd5c"), CodecId::kMpegVideo},  EntryType{Tag("xd5d"), CodecId::kMpegVideo},
    EntryType{Tag("xd5e"), CodecId::kMpegVideo},  EntryType{Tag("xd5f"), CodecId::kMpegVideo},
    EntryType{Tag("mx3n"), CodecId::kMpegVideo},  EntryType{Tag("mx3p"), CodecId::kMpegVideo},
    EntryType{Tag("mx4n"), CodecId::kMpegVideo},  EntryType{Tag("mx4p"), CodecId::kMpegVideo},
    EntryType{Tag("mx5n"), CodecId::kMpegVideo},  EntryType{Tag("mx5p"), CodecId::kMpegVideo},
    EntryType{Tag("mvc1"), CodecId::kMvc},        EntryType{Tag("mvc2"), CodecId::kMvc},
    EntryType{Tag("vvc1"), CodecId::kVvc},        EntryType{Tag("vvi1"), CodecId::kVvc},
    EntryType{Tag("vc-1"), CodecId::kVc1},        EntryType{Tag("av01"), CodecId::kAv1},
    EntryType{Tag("vp08"), CodecId::kVp8},        EntryType{Tag("vp09"), CodecId::kVp9},
    EntryType{Tag("apch"), CodecId::kProRes},     EntryType{Tag("apcn"), CodecId::kProRes},
    EntryType{Tag("apcs"), CodecId::kProRes},     EntryType{Tag("apco"), CodecId::kProRes},
    EntryType{Tag("ap4h"), CodecId::kProRes},     EntryType{Tag("ap4x"), CodecId::kProRes},
    EntryType{Tag("jpeg"), CodecId::kMotionJpeg}, EntryType{Tag("mjpa"), CodecId::kMotionJpeg},
    EntryType{Tag("mjpb"), CodecId::kMotionJpeg}, EntryType{Tag("dvc "), CodecId::kDv},
    EntryType{Tag("dvcp"), CodecId::kDv},         EntryType{Tag("dvpp"), CodecId::kDv},
    EntryType{Tag("dv5n"), CodecId::kDv},         EntryType{Tag("dv5p"), CodecId::kDv},
    EntryType{Tag("dvh5"), CodecId::kDv},         EntryType{Tag("dvh6"), CodecId::kDv},
};

// An MPEG-4 systems object type (an esds decoder configuration's objectTypeIndication).
CodecId CodecOfObjectType(uint8_t object_type) {
  if ((object_type >= 0x60 && object_type <= 0x65) || object_type == 0x6A) {
    return CodecId::kMpegVideo;  // MPEG-2 video of any profile, MPEG-1 video
  }
  switch (object_type) {
    case 0x20:
      return CodecId::kMpeg4Visual;
    case 0x21:
      return CodecId::kAvc;
    case 0x23:
      return CodecId::kHevc;
    case 0x6C:
      return CodecId::kMotionJpeg;
    default:
      return CodecId::kNone;
  }
}

// Reads a descriptor's tag and size at `at` within `bytes`; false when they do not lie whole
// before its end or the descriptor runs past it.
bool ReadDescriptor(const std::vector<uint8_t>& bytes, size_t& at, uint8_t& tag, size_t& size) {
  if (at >= bytes.size()) {
    return false;
  }
  tag = bytes[at++];
  size = 0;
  for (int k = 0; k < 4; ++k) {  // seven bits a byte, the top bit saying another follows
    if (at >= bytes.size()) {
      return false;
    }
    const uint8_t byte = bytes[at++];
    size = size << 7 | (byte & 0x7Fu);
    if ((byte & 0x80u) == 0) {
      return size <= bytes.size() - at;
    }
  }
  return false;
}

// An esds box: the object type names the codec; the decoder-specific information of MPEG video is
// its sequence header.
void ReadEsds(ByteSource& source, const Box& esds, SampleEntry& entry) {
  constexpr size_t kFullBoxBytes = 4;
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(esds.body_size(), kMaxDescriptorBytes)));
  if (source.CopyAside(esds.body, bytes.data(), bytes.size()) != bytes.size()) {
    return;
  }
  size_t at = kFullBoxBytes;
  uint8_t tag = 0;
  size_t size = 0;
  if (!ReadDescriptor(bytes, at, tag, size) || tag != kEsDescriptorTag || size < 3) {
    return;
  }
  const uint8_t flags = bytes[at + 2];
  at += 3;                             // ES_ID, flags
  at += (flags & 0x80u) != 0 ? 2 : 0;  // dependsOn_ES_ID
  if ((flags & 0x40u) != 0 && at < bytes.size()) {
    at += size_t{1} + bytes[at];  // URL
  }
  at += (flags & 0x20u) != 0 ? 2 : 0;  // OCR_ES_Id
  if (!ReadDescriptor(bytes, at, tag, size) || tag != kDecoderConfigTag || size < 13) {
    return;
  }
  entry.codec = CodecOfObjectType(bytes[at]);
  const size_t config_end = at + size;
  at += 13;  // objectTypeIndication, streamType, bufferSizeDB, maxBitrate, avgBitrate
  if (at < config_end && ReadDescriptor(bytes, at, tag, size) && tag == kDecoderSpecificTag &&
      size > 0 && entry.codec == CodecId::kMpegVideo) {
    entry.stream_header = Span{esds.body + at, size};
  }
}

}  // namespace

CodecId CodecOfEntryType(FourCc type) {
  const auto it = std::find_if(kEntryTypes.begin(), kEntryTypes.end(),
                               [type](const EntryType& e) { return e.tag == type; });
  return it == kEntryTypes.end() ? CodecId::kNone : it->codec;
}

BoxRead ReadSampleEntry(ByteSource& source, const Box& box, SampleEntry& entry, Damage& damage) {
  entry = SampleEntry{};
  entry.box = box;
  entry.codec = CodecOfEntryType(box.type);
  entry.encrypted = box.type == Tag("encv");
  // Only the entries of codecs that may be converted are looked into (and an mp4v's descriptor
  // tells its codec; an encv's protection information the original format).
  const bool look_inside = box.type == Tag("mp4v") || entry.encrypted ||
                           entry.codec == CodecId::kAvc || entry.codec == CodecId::kHevc ||
                           entry.codec == CodecId::kMpegVideo;
  if (!look_inside || box.body_size() < kVisualFieldsBytes) {
    return BoxRead::kBox;
  }
  std::array<uint8_t, 4> size{};
  if (source.CopyAside(box.body + kWidthOffset, size.data(), size.size()) != size.size()) {
    return BoxRead::kReadFailed;
  }
  entry.width = static_cast<uint16_t>(ReadBigEndian(size.data(), 2));
  entry.height = static_cast<uint16_t>(ReadBigEndian(size.data() + 2, 2));
  return ForEachBox(source, box.body + kVisualFieldsBytes, box.end, damage, [&](const Box& child) {
    if (child.type == Tag("avcC") || child.type == Tag("hvcC")) {
      entry.configuration = Span{child.body, child.body_size()};
    } else if (child.type == Tag("glbl")) {
      entry.stream_header = Span{child.body, child.body_size()};
    } else if (child.type == Tag("esds")) {
      ReadEsds(source, child, entry);
    } else if (child.type == Tag("sinf")) {
      entry.encrypted = true;
    } else if (child.type == Tag("pasp") && child.body_size() >= kPixelAspectBytes) {
      std::array<uint8_t, kPixelAspectBytes> spacing{};
      if (source.CopyAside(child.body, spacing.data(), spacing.size()) != spacing.size()) {
        return BoxRead::kReadFailed;
      }
      entry.pixel_aspect =
          PixelAspectBox{child.body, static_cast<uint32_t>(ReadBigEndian(spacing.data(), 4)),
                         static_cast<uint32_t>(ReadBigEndian(spacing.data() + 4, 4))};
    }
    return BoxRead::kBox;
  });
}

std::optional<PayloadPiece> EntryPiece(ByteSource& source, const SampleEntry& entry,
                                       std::vector<uint8_t>& buffer) {
  const std::optional<Span>& span =
      CarriesUnits(entry.codec) ? entry.configuration : entry.stream_header;
  return span ? TrackPiece(source, entry.codec, *span, buffer) : std::nullopt;
}

}  // namespace quadrel::mp4
