/*
 * Writes EBML elements as ID, size and data, and assembles them into a Matroska file. Elements are
 * built from the inside out: a parent's size is known only once its children's bytes exist, so
 * BuildMkv finishes each track's video part before its entry, and the entries before the segment.
 * Vint encodes element sizes, and BlockData uses it for track numbers and EBML lace sizes too.
 */
#include "tests/support/EbmlBuilder.h"

namespace quadrel::test {
namespace {

void Append(Bytes& to, const Bytes& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// Leading zero bytes are dropped, so 0xD7 gives one byte and 0x1A45DFA3 gives four.
Bytes IdBytes(uint32_t id) {
  Bytes bytes;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if ((id >> shift) != 0 || !bytes.empty()) {
      bytes.push_back(static_cast<uint8_t>(id >> shift));
    }
  }
  return bytes;
}

// A variable-size integer of `length` bytes (0: the fewest) holding `value`.
Bytes Vint(uint64_t value, int length) {
  if (length == 0) {
    length = 1;
    // A size with all value bits set means "unknown", so that pattern is kept free: 126 fits in
    // one byte, while 127 takes two and becomes 0x40 0x7F.
    while (length < 8 && value >= (uint64_t{1} << (7 * length)) - 1) {
      ++length;
    }
  }
  Bytes bytes(static_cast<size_t>(length));
  for (int k = length - 1; k >= 0; --k) {
    bytes[static_cast<size_t>(k)] = static_cast<uint8_t>(value);
    value >>= 8;
  }
  // The marker bit tells the length: 0x80 for one byte, 0x40 for two, 0x01 for eight. A given
  // length must leave room for it, so the value may use at most 7 bits per byte.
  bytes[0] |= static_cast<uint8_t>(0x80 >> (length - 1));
  return bytes;
}

}  // namespace

Bytes EbmlElement(uint32_t id, const Bytes& data, int size_bytes, bool unknown) {
  Bytes bytes = IdBytes(id);
  if (unknown) {
    const int length = size_bytes == 0 ? 8 : size_bytes;
    Append(bytes, Vint((uint64_t{1} << (7 * length)) - 1, length));
  } else {
    Append(bytes, Vint(data.size(), size_bytes));
  }
  Append(bytes, data);
  return bytes;
}

Bytes EbmlUnsigned(uint32_t id, uint64_t value, int bytes) {
  Bytes data;
  for (int shift = 56; shift >= 0; shift -= 8) {
    // `bytes` is a minimum, so a larger value is not cut: 720 gives 0x02 0xD0 even when one byte
    // is asked for. Zero with `bytes` 0 gives empty data, which EBML reads as 0.
    if ((value >> shift) != 0 || !data.empty() || shift < 8 * bytes) {
      data.push_back(static_cast<uint8_t>(value >> shift));
    }
  }
  return EbmlElement(id, data);
}

Bytes EbmlString(uint32_t id, const std::string& text) {
  return EbmlElement(id, Bytes(text.begin(), text.end()));
}

Bytes BlockData(uint64_t track, const std::vector<Bytes>& frames, Lacing lacing) {
  Bytes bytes = Vint(track, 0);
  // A zero 16-bit timestamp, then the flags: 0x80 marks a keyframe in a simple block, and the
  // lacing sits in bits 1 and 2, so EBML lacing gives 0x86.
  Append(bytes, {0x00, 0x00, static_cast<uint8_t>(static_cast<uint8_t>(lacing) << 1 | 0x80)});
  if (lacing != Lacing::kNone) {
    bytes.push_back(static_cast<uint8_t>(frames.size() - 1));
    // The last frame's size is left out, because a reader takes what remains of the block. Fixed
    // lacing writes no sizes, so its frames must be equally long.
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
      const uint64_t size = frames[i].size();
      if (lacing == Lacing::kXiph) {
        // A size is a run of 255s and a remainder below 255, which is written even when zero: 600
        // gives 255, 255, 90, and 510 gives 255, 255, 0.
        Append(bytes, Bytes(size / 255, 255));
        bytes.push_back(static_cast<uint8_t>(size % 255));
      } else if (lacing == Lacing::kEbml) {
        if (i == 0) {
          Append(bytes, Vint(size, 0));
        } else {  // the difference from the size before, biased, in two bytes
          // The bias of 8191 makes differences from -8191 to 8191 non-negative in 14 bits. Sizes
          // 500 then 300 give -200 + 8191 = 7991, written as 0x5F 0x37.
          const auto difference =
              static_cast<int64_t>(size) - static_cast<int64_t>(frames[i - 1].size()) + 8191;
          Append(bytes, Vint(static_cast<uint64_t>(difference), 2));
        }
      }
    }
  }
  for (const Bytes& frame : frames) {
    Append(bytes, frame);
  }
  return bytes;
}

Bytes BuildMkv(const std::vector<MkvTrack>& tracks, const std::vector<Bytes>& clusters,
               const std::string& doc_type, bool unknown_segment) {
  Bytes entries;
  for (const MkvTrack& track : tracks) {
    Bytes video = EbmlUnsigned(0xB0, track.pixel_width);
    Append(video, EbmlUnsigned(0xBA, track.pixel_height));
    if (track.display_width) {
      Append(video, EbmlUnsigned(0x54B0, *track.display_width, track.display_bytes));
    }
    if (track.display_height) {
      Append(video, EbmlUnsigned(0x54BA, *track.display_height, track.display_bytes));
    }
    if (track.display_unit) {
      Append(video, EbmlUnsigned(0x54B2, *track.display_unit));
    }
    Bytes entry = EbmlUnsigned(0xD7, track.number);
    Append(entry, EbmlUnsigned(0x83, track.type));
    Append(entry, EbmlString(0x86, track.codec_id));
    if (!track.codec_private.empty()) {
      Append(entry, EbmlElement(0x63A2, track.codec_private));
    }
    Append(entry, EbmlElement(0xE0, video));
    Append(entries, EbmlElement(0xAE, entry));
  }
  Bytes segment = EbmlElement(0x1549A966, EbmlUnsigned(0x2AD7B1, 1000000));
  Append(segment, EbmlElement(0x1654AE6B, entries));
  for (const Bytes& cluster : clusters) {
    Append(segment, cluster);
  }
  Bytes file = EbmlElement(0x1A45DFA3, EbmlString(0x4282, doc_type));
  // The segment's size takes eight bytes whether known or unknown, so the choice does not move the
  // bytes after it.
  Append(file, EbmlElement(0x18538067, segment, 8, unknown_segment));
  return file;
}

}  // namespace quadrel::test
