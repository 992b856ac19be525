// The movie box (moov) as Quadrel reads it: the movie's time, the defaults of fragments that may
// follow it, and the video track to follow with the boxes of it that matter: its header's display
// size, QuickTime's aperture sizes, the media's time scale, the sample entry and sample tables.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/io/ByteSource.h"
#include "core/media/Codec.h"
#include "core/mp4/Box.h"
#include "core/mp4/SampleEntry.h"

namespace quadrel::mp4 {

// A 32-bit field where it lies in the file (a 16.16 size).
struct WordField {
  uint64_t position = 0;
  uint32_t value = 0;
};

// A track's defaults for its samples in fragments (trex).
struct FragmentDefaults {
  uint32_t track_id = 0;
  uint32_t duration = 0;
  uint32_t size = 0;
};

// Where a track's samples lie and how long they last: the sample tables of its stbl.
struct SampleTables {
  std::optional<Box> sizes;    // stsz, or stz2
  std::optional<Box> chunks;   // stsc
  std::optional<Box> offsets;  // stco, or co64
  std::optional<Box> times;    // stts
};

struct VideoTrackBoxes {
  uint32_t track_id = 0;
  SampleEntry entry;
  uint32_t media_timescale = 0;  // mdhd
  // The track header's width and height (16.16): the size the track is shown at.
  std::optional<WordField> display_width;
  uint32_t display_height = 0;
  // QuickTime's track aperture modes (tapt): the clean and production apertures' widths.
  std::optional<WordField> clean_aperture_width;
  std::optional<WordField> production_aperture_width;
  SampleTables tables;
};

struct Movie {
  uint32_t timescale = 0;          // mvhd
  uint64_t duration = 0;           // mvhd, in the movie's time scale
  uint64_t fragment_duration = 0;  // mehd: the whole movie's, where fragments follow
  bool fragmented = false;         // an mvex box: fragments may follow
  std::vector<FragmentDefaults> fragment_defaults;
  // The first track whose handler is 'vide' and whose entry names a converted codec, not
  // encrypted.
  std::optional<VideoTrackBoxes> video;
  // Without one: the codec of the first video track (kNone where its entry names none Quadrel
  // knows), and whether it is encrypted.
  CodecId other_codec = CodecId::kNone;
  bool other_encrypted = false;
  bool other_video = false;  // there is such a track
};

// Reads `moov`. kDamaged (with `damage`) where a box it reads runs past its parent; kReadFailed
// where a read failed; else kBox.
BoxRead ReadMovie(ByteSource& source, const Box& moov, CodecSet converted, Movie& movie,
                  Damage& damage);

// The defaults of track `track_id`'s fragment samples (zeros when the movie gives none).
FragmentDefaults DefaultsOf(const Movie& movie, uint32_t track_id);

}  // namespace quadrel::mp4
