/*
 * Reads a Matroska file from its EBML header to the segment's first cluster and gathers what
 * conversion needs: the segment's bounds, its time scale and duration, and the video track to
 * follow. ReadSegmentHead checks the document type and finds the segment, then ReadSegmentTop goes
 * through its children and passes info and tracks to their readers. Throughout, kElement means
 * success, kEnd that this is no such file, and the other answers are passed up, with `damage` set
 * where the structure is at fault.
 */
#include "core/mkv/Segment.h"

#include <string>

namespace quadrel::mkv {
namespace {

constexpr uint64_t kVideoTrackType = 1;

ElementRead ReadInfo(ByteSource& source, const Element& info, SegmentHead& head, Damage& damage) {
  return ForEachChild(source, info, damage, [&](const Element& element) {
    if (element.id == kTimestampScale) {
      uint64_t scale = 0;
      // An unreadable or zero scale is passed over, and the value already in `head` stays.
      if (ReadUnsigned(source, element, scale) && scale != 0) {
        head.timestamp_scale = scale;
      }
    } else if (element.id == kDuration) {
      double duration = 0;
      // The comparisons also turn away a NaN, for which both are false.
      if (ReadFloat(source, element, duration) && duration > 0 && duration < 1e18) {
        head.duration = duration;
      }
    }
    // An unreadable value is tolerated but a failed read is not; the readers answer false for
    // both, so the source is asked.
    return source.failed() ? ElementRead::kReadFailed : ElementRead::kElement;
  });
}

ElementRead ReadTracks(ByteSource& source, const Element& tracks, CodecSet converted,
                       SegmentHead& head, Damage& damage) {
  return ForEachChild(source, tracks, damage, [&](const Element& element) {
    // The first usable video track wins; entries after it are not read.
    if (element.id != kTrackEntry || head.video) {
      return ElementRead::kElement;
    }
    TrackEntry entry;
    const ElementRead read = ReadTrackEntry(source, element, entry, damage);
    // For a track of another type `read` is kElement here, so the search goes on.
    if (read != ElementRead::kElement || entry.type != kVideoTrackType) {
      return read;
    }
    if (converted.contains(entry.codec) && !entry.encoded && entry.number != 0) {
      // Number 0 is not accepted, since the blocks are matched to the track by its number.
      head.video = entry;
    } else if (head.other_codec == CodecId::kNone) {
      // The first video track passed over is remembered for the message to the user. It counts as
      // encoded only if its codec would have been converted otherwise.
      head.other_codec = entry.codec;
      head.other_encoded = entry.encoded && converted.contains(entry.codec);
    }
    return ElementRead::kElement;
  });
}

bool IsMatroska(const std::string& doc_type) {
  return doc_type == "matroska" || doc_type == "webm";
}

// The top of the segment, up to its first cluster.
ElementRead ReadSegmentTop(ByteSource& source, CodecSet converted, SegmentHead& head,
                           Damage& damage) {
  ElementCursor cursor(source, head.bounds.data, head.bounds.end, head.bounds.cut);
  Element element;
  for (;;) {
    const ElementRead read = cursor.Next(element);
    if (read == ElementRead::kDamaged) {
      damage = cursor.damage();
    }
    if (read != ElementRead::kElement) {
      // A segment without clusters is no error at this level; `head.video` tells whether a track
      // was found.
      return read == ElementRead::kEnd ? ElementRead::kElement : read;
    }
    if (element.id == kCluster) {
      return ElementRead::kElement;  // the clusters are walked block by block (BlockWalk)
    }
    // Before the first cluster each element needs a known size and must lie whole within the file;
    // only from the clusters on may a recording break off.
    if (cursor.cut_short() || element.unknown_size) {
      damage = {element.id, element.position};
      return ElementRead::kDamaged;
    }
    ElementRead inner = ElementRead::kElement;
    if (element.id == kInfo) {
      inner = ReadInfo(source, element, head, damage);
    } else if (element.id == kTracks) {
      inner = ReadTracks(source, element, converted, head, damage);
    }
    if (inner != ElementRead::kElement) {
      return inner;
    }
  }
}

}  // namespace

ElementRead ReadSegmentHead(ByteSource& source, CodecSet converted, SegmentHead& head,
                            Damage& damage) {
  // The file's end may cut an element short here, so that a segment declared longer than the file
  // is still found.
  ElementCursor cursor(source, 0, source.size(), /*cut=*/true);
  Element element;
  ElementRead read = cursor.Next(element);
  if (read != ElementRead::kElement || element.id != kEbmlHeader) {
    return read == ElementRead::kReadFailed ? read : ElementRead::kEnd;
  }
  // The tolerance is meant for the segment; a header that is itself cut short is damage.
  if (cursor.cut_short()) {
    damage = {element.id, element.position};
    return ElementRead::kDamaged;
  }
  std::string doc_type = "matroska";  // the default where the header names none
  read = ForEachChild(source, element, damage, [&](const Element& child) {
    if (child.id == kDocType) {
      doc_type = ReadString(source, child);
    }
    return ElementRead::kElement;
  });
  if (read != ElementRead::kElement) {
    return read;
  }
  if (!IsMatroska(doc_type)) {
    return ElementRead::kEnd;
  }
  // Other elements between the header and the segment are stepped over. If the file ends first,
  // the answer is kEnd.
  do {
    read = cursor.Next(element);
    if (read == ElementRead::kDamaged) {
      damage = cursor.damage();
    }
    if (read != ElementRead::kElement) {
      return read;
    }
  } while (element.id != kSegment);
  // The cursor's cut_short() speaks of the element read last, so it must be taken before another
  // call of Next.
  head.bounds = {element.data, element.end, cursor.cut_short()};
  return ReadSegmentTop(source, converted, head, damage);
}

}  // namespace quadrel::mkv
