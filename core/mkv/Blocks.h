// The frames of one track, from cluster to cluster and block to block: each SimpleBlock and each
// BlockGroup's Block read by its header (the track number, the timestamp, the flags, and where the
// block is laced, the frame count and the lace sizes: Xiph's, EBML's or fixed), the frames' data
// never read. Clusters of unknown size (a live recording's) end where an element of the segment's
// level begins; a cluster the file's end cuts short (the last) ends there.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/container/FrameCutter.h"
#include "core/io/ByteSource.h"
#include "core/mkv/Ebml.h"

namespace quadrel::mkv {

// Whether an element of `id` stands at the segment's level: one ends a cluster of unknown size.
bool AtSegmentLevel(ElementId id);

// The segment's data as the top-level walk found it.
struct SegmentBounds {
  uint64_t data = 0;
  uint64_t end = 0;
  bool cut = false;  // the file ends before the segment's size says
};

enum class FrameWalk {
  kEnd,      // every frame visited
  kStopped,  // the visit said stop
  kDamaged,  // a cluster's, group's or block's size or lacing does not fit (damage())
  kReadFailed,
};

class BlockWalk {
public:
  // A frame, and the block (a SimpleBlock or a Block) it lies in.
  using Visit = std::function<bool(const Span& frame, const Element& block)>;

  BlockWalk(ByteSource& source, const SegmentBounds& segment, uint64_t track)
      : source_(source), segment_(segment), track_(track) {}

  // Visits every frame of the track in file order; `visit` returns false to stop.
  FrameWalk Walk(const Visit& visit);
  const Damage& damage() const { return damage_; }

private:
  FrameWalk WalkCluster(const Element& cluster, bool cut, uint64_t& cluster_end,
                        const Visit& visit);
  FrameWalk WalkGroup(const Element& group, bool cut, const Visit& visit);
  FrameWalk WalkBlock(const Element& block, bool cut, const Visit& visit);
  FrameWalk Damaged(ElementId id, uint64_t position);

  ByteSource& source_;
  const SegmentBounds segment_;
  const uint64_t track_;
  Damage damage_;
  std::vector<uint8_t> lace_;    // a laced block's first bytes
  std::vector<uint64_t> sizes_;  // its frames' sizes
};

}  // namespace quadrel::mkv
