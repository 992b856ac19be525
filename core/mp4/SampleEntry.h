// A video track's sample entry (the first entry of its sample description, stsd): which codec its
// type names, and the boxes within it that Quadrel reads or changes: the codec's configuration
// record (avcC, hvcC), MPEG video's own sequence header kept beside the samples (an esds
// descriptor's decoder-specific information, QuickTime's glbl), the pixel aspect (pasp), and
// whether the track is encrypted.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/io/ByteSource.h"
#include "core/media/Codec.h"
#include "core/media/Payload.h"
#include "core/mp4/Box.h"

namespace quadrel::mp4 {

// The pixel-aspect box: hSpacing:vSpacing, a sample's width to its height.
struct PixelAspectBox {
  uint64_t position = 0;  // of hSpacing; vSpacing follows
  uint32_t h_spacing = 0;
  uint32_t v_spacing = 0;
};

struct SampleEntry {
  Box box;
  CodecId codec = CodecId::kNone;
  bool encrypted = false;  // an encv entry, or one with protection information (sinf)
  uint16_t width = 0;      // as the entry gives the picture
  uint16_t height = 0;
  // The codec's configuration record (a NAL unit codec's), as the box's body.
  std::optional<Span> configuration;
  // MPEG video's sequence header kept beside the samples.
  std::optional<Span> stream_header;
  std::optional<PixelAspectBox> pixel_aspect;
};

// The codec an entry type names without looking inside it; kNone for mp4v (its descriptor tells)
// and for the types Quadrel does not know.
CodecId CodecOfEntryType(FourCc type);

// Reads the visual sample entry `box`. kDamaged (with `damage`) when a box within it runs past
// it; kReadFailed when a read failed; else kBox.
BoxRead ReadSampleEntry(ByteSource& source, const Box& box, SampleEntry& entry, Damage& damage);

// What the entry keeps of the stream beside the samples, as one piece read into `buffer`: a NAL
// unit codec's configuration record, or MPEG video's sequence header (TrackPiece).
std::optional<PayloadPiece> EntryPiece(ByteSource& source, const SampleEntry& entry,
                                       std::vector<uint8_t>& buffer);

}  // namespace quadrel::mp4
