/*
 * Finds where each frame of one track lies in a Matroska segment and hands its span to a visitor.
 * Control goes down from Walk over the segment's elements to WalkCluster, then to WalkBlock,
 * directly or through WalkGroup. On the way back kEnd from a lower level means carry on, while any
 * other result is passed up unchanged and ends the walk. A kDamaged result is returned only after
 * damage_ is set, so the caller can ask for the place. lace_ and sizes_ are scratch buffers
 * refilled for each laced block.
 */
#include "core/mkv/Blocks.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace quadrel::mkv {
namespace {

// A block's header: its track number (up to 8 bytes), timestamp (2) and flags (1).
constexpr size_t kBlockHeaderBytes = 11;
// A laced block's sizes are read from up to this many of its first bytes.
constexpr size_t kMaxLaceHeaderBytes = 65536;

enum Lacing : uint8_t { kNoLacing = 0, kXiphLacing = 1, kFixedLacing = 2, kEbmlLacing = 3 };

// Membership decides where a cluster of unknown size stops: an id left out of this list would be
// taken for one more child of the cluster and the walk would run on past it.
constexpr std::array kSegmentLevel = {
    kCluster,
    kCues,
    kTracks,
    kInfo,
    kSeekHead,
    ElementId{0x1254C367} /* Tags */,
    ElementId{0x1043A770} /* Chapters */,
    ElementId{0x1941A469} /* Attachments */,
};

}  // namespace

bool AtSegmentLevel(ElementId id) {
  return std::find(kSegmentLevel.begin(), kSegmentLevel.end(), id) != kSegmentLevel.end();
}

namespace {

// A variable-size integer at `at` in `bytes`, its marker dropped; false when it does not fit.
bool ReadVint(std::span<const uint8_t> bytes, size_t& at, uint64_t& value, uint32_t& length) {
  if (at >= bytes.size()) {
    return false;
  }
  length = VintLength(bytes[at]);
  if (length == 0 || length > bytes.size() - at) {
    return false;
  }
  // The mask keeps 7 bits for each byte of length, which removes the marker bit: 40 7F has length
  // 2, and 0x407F & 0x3FFF gives 127.
  value = ReadBigEndian(&bytes[at], length) & ((uint64_t{1} << (7 * length)) - 1);
  at += length;
  return true;
}

// The sizes of a laced block's frames, read from its lace header `bytes` (from the frame count
// on), the frames' bytes `data_size` (the same, to the block's end); `header` is where the frames
// begin. False when the sizes do not fit the block.
bool LaceSizes(std::span<const uint8_t> bytes, uint64_t data_size, uint8_t lacing,
               std::vector<uint64_t>& sizes, size_t& header) {
  if (bytes.empty()) {
    return false;
  }
  // The first byte holds the frame count less one, so 255 means 256 frames; the sum is made in
  // size_t so that it cannot wrap to 0.
  const size_t count = size_t{bytes[0]} + 1;
  sizes.clear();
  size_t at = 1;
  uint64_t total = 0;
  // Only the first count - 1 sizes are worked out here; the last frame gets whatever is left of
  // the block.
  for (size_t i = 0; i + 1 < count; ++i) {
    uint64_t size = 0;
    if (lacing == kXiphLacing) {
      // A size is a sum of bytes that goes on as long as they are 255: 255, 255, 10 is 520, and an
      // exact 255 is written 255, 0.
      uint8_t byte = 255;
      while (byte == 255) {
        if (at >= bytes.size()) {
          return false;
        }
        byte = bytes[at++];
        size += byte;
      }
    } else if (lacing == kEbmlLacing) {
      uint64_t raw = 0;
      uint32_t length = 0;
      if (!ReadVint(bytes, at, raw, length)) {
        return false;
      }
      if (i == 0) {
        size = raw;
      } else {
        // Sizes after the first are stored as differences from the one before, shifted by a bias
        // to be non-negative. In one byte the bias is 63, so raw 60 after a size of 800 gives 797.
        const int64_t bias = (int64_t{1} << (7 * length - 1)) - 1;
        const int64_t signed_size =
            static_cast<int64_t>(sizes.back()) + static_cast<int64_t>(raw) - bias;
        if (signed_size < 0) {
          return false;
        }
        size = static_cast<uint64_t>(signed_size);
      }
    } else {
      // Less the count byte, the data must divide evenly: 301 bytes with 3 frames give 100 each.
      if ((data_size - 1) % count != 0) {
        return false;
      }
      size = (data_size - 1) / count;
    }
    if (size > data_size) {
      return false;
    }
    sizes.push_back(size);
    total += size;
  }
  header = at;
  // The order matters: the first test keeps the unsigned subtraction in the second from wrapping.
  // A last frame of zero bytes is accepted.
  if (total > data_size || data_size - total < header) {
    return false;
  }
  sizes.push_back(data_size - header - total);
  return true;
}

}  // namespace

FrameWalk BlockWalk::Damaged(ElementId id, uint64_t position) {
  damage_ = {id, position};
  return FrameWalk::kDamaged;
}

FrameWalk BlockWalk::Walk(const Visit& visit) {
  ElementCursor cursor(source_, segment_.data, segment_.end, segment_.cut);
  Element element;
  for (;;) {
    const ElementRead read = cursor.Next(element);
    if (read == ElementRead::kEnd) {
      return FrameWalk::kEnd;
    }
    if (read == ElementRead::kReadFailed) {
      return FrameWalk::kReadFailed;
    }
    if (read == ElementRead::kDamaged) {
      damage_ = cursor.damage();
      return FrameWalk::kDamaged;
    }
    if (element.id != kCluster) {
      if (cursor.cut_short() || element.unknown_size) {
        return Damaged(element.id, element.position);  // only the last cluster may run on
      }
      continue;
    }
    uint64_t cluster_end = element.end;
    const FrameWalk walked = WalkCluster(element, cursor.cut_short(), cluster_end, visit);
    if (walked != FrameWalk::kEnd) {
      return walked;
    }
    // After a cluster of unknown size this resumes at the element that ended it, so that element
    // is read at the segment's level.
    cursor.MoveTo(cluster_end);
  }
}

FrameWalk BlockWalk::WalkCluster(const Element& cluster, bool cut, uint64_t& cluster_end,
                                 const Visit& visit) {
  // A cluster of unknown size has no end of its own to be cut, so it takes over the segment's cut
  // state.
  ElementCursor children(source_, cluster.data, cluster.end,
                         cut || (cluster.unknown_size && segment_.cut));
  Element child;
  for (;;) {
    const ElementRead read = children.Next(child);
    if (read == ElementRead::kEnd) {
      cluster_end = cluster.end;
      return FrameWalk::kEnd;
    }
    if (read == ElementRead::kReadFailed) {
      return FrameWalk::kReadFailed;
    }
    if (read == ElementRead::kDamaged) {
      damage_ = children.damage();
      return FrameWalk::kDamaged;
    }
    // Must come before the unknown-size test below: in a live recording the next cluster may
    // itself have an unknown size, and would otherwise be reported as damage.
    if (cluster.unknown_size && AtSegmentLevel(child.id)) {
      cluster_end = child.position;
      return FrameWalk::kEnd;
    }
    if (child.unknown_size) {
      return Damaged(child.id, child.position);
    }
    FrameWalk walked = FrameWalk::kEnd;
    if (child.id == kSimpleBlock) {
      walked = WalkBlock(child, children.cut_short(), visit);
    } else if (child.id == kBlockGroup) {
      walked = WalkGroup(child, children.cut_short(), visit);
    }
    if (walked != FrameWalk::kEnd) {
      return walked;
    }
  }
}

FrameWalk BlockWalk::WalkGroup(const Element& group, bool cut, const Visit& visit) {
  ElementCursor children(source_, group.data, group.end, cut);
  Element child;
  for (;;) {
    const ElementRead read = children.Next(child);
    if (read == ElementRead::kEnd) {
      return FrameWalk::kEnd;
    }
    if (read == ElementRead::kReadFailed) {
      return FrameWalk::kReadFailed;
    }
    if (read == ElementRead::kDamaged || child.unknown_size) {
      damage_ =
          read == ElementRead::kDamaged ? children.damage() : Damage{child.id, child.position};
      return FrameWalk::kDamaged;
    }
    if (child.id == kBlock) {
      const FrameWalk walked = WalkBlock(child, children.cut_short(), visit);
      if (walked != FrameWalk::kEnd) {
        return walked;
      }
    }
  }
}

FrameWalk BlockWalk::WalkBlock(const Element& block, bool cut, const Visit& visit) {
  std::array<uint8_t, kBlockHeaderBytes> head{};
  const auto count = static_cast<size_t>(std::min<uint64_t>(head.size(), block.data_size()));
  if (source_.CopyAside(block.data, head.data(), count) != count) {
    return FrameWalk::kReadFailed;
  }
  size_t at = 0;
  uint64_t track = 0;
  uint32_t length = 0;
  // After the track number, two timestamp bytes and the flags byte must remain. Too few is damage,
  // unless the file's end cut the block, which just ends its walk.
  if (!ReadVint({head.data(), count}, at, track, length) || count - at < 3) {
    return cut ? FrameWalk::kEnd : Damaged(block.id, block.position);
  }
  // Other tracks' blocks are left before their lacing is looked at, so bad lace sizes there do not
  // stop this walk.
  if (track != track_) {
    return FrameWalk::kEnd;
  }
  // Lacing is bits 1 and 2 of the flags: 0x02 is Xiph, 0x04 fixed, 0x06 EBML.
  const auto lacing = static_cast<uint8_t>((head[at + 2] >> 1) & 3);
  const uint64_t frames = block.data + at + 3;
  if (lacing == kNoLacing) {
    return visit({frames, block.end - frames}, block) ? FrameWalk::kEnd : FrameWalk::kStopped;
  }
  if (cut) {
    return FrameWalk::kEnd;  // a laced block the file's end cut: its sizes no longer hold
  }
  const uint64_t data_size = block.end - frames;
  // Only the lace header has to fit in this buffer; the sizes are checked against the full
  // data_size.
  lace_.resize(static_cast<size_t>(std::min<uint64_t>(data_size, kMaxLaceHeaderBytes)));
  if (source_.CopyAside(frames, lace_.data(), lace_.size()) != lace_.size()) {
    return FrameWalk::kReadFailed;
  }
  size_t header = 0;
  // All sizes are settled before the first visit, so no frame of a block with bad lacing reaches
  // the visitor.
  if (!LaceSizes(lace_, data_size, lacing, sizes_, header)) {
    return Damaged(block.id, block.position);
  }
  uint64_t frame = frames + header;
  for (const uint64_t size : sizes_) {
    if (!visit({frame, size}, block)) {
      return FrameWalk::kStopped;
    }
    frame += size;
  }
  return FrameWalk::kEnd;
}

}  // namespace quadrel::mkv
