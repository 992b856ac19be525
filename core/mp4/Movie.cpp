#include "core/mp4/Movie.h"

#include <algorithm>
#include <array>

namespace quadrel::mp4 {
namespace {

constexpr FourCc kVideoHandler = Tag("vide");
constexpr size_t kFullBoxBytes = 4;            // version and flags
constexpr size_t kSampleDescriptionBytes = 8;  // version, flags, entry_count

// The first bytes of a small box's body into `out` (zeros past its end). False on a failed read.
template <size_t N>
bool ReadHead(ByteSource& source, const Box& box, std::array<uint8_t, N>& out) {
  out.fill(0);
  const auto count = static_cast<size_t>(std::min<uint64_t>(N, box.body_size()));
  return source.CopyAside(box.body, out.data(), count) == count;
}

// The time scale and duration of a movie or media header (mvhd, mdhd): version 0 with 32-bit
// times, version 1 with 64-bit ones.
bool ReadTimes(ByteSource& source, const Box& box, uint32_t& timescale, uint64_t& duration) {
  std::array<uint8_t, 32> body{};
  if (!ReadHead(source, box, body)) {
    return false;
  }
  const bool long_times = body[0] == 1;
  const size_t at = kFullBoxBytes + (long_times ? 16 : 8);  // after creation, modification
  timescale = static_cast<uint32_t>(ReadBigEndian(body.data() + at, 4));
  duration = ReadBigEndian(body.data() + at + 4, long_times ? 8 : 4);
  return true;
}

// A track as the movie box describes it, video or not.
struct Track {
  VideoTrackBoxes boxes;
  FourCc handler = 0;
  bool has_entry = false;
};

// The track header: track_ID, and the width and height after the matrix.
BoxRead ReadTrackHeader(ByteSource& source, const Box& tkhd, Track& track) {
  std::array<uint8_t, 96> body{};
  if (!ReadHead(source, tkhd, body)) {
    return BoxRead::kReadFailed;
  }
  const bool long_times = body[0] == 1;
  const size_t id_at = kFullBoxBytes + (long_times ? 16 : 8);
  const size_t width_at = long_times ? 88 : 76;
  track.boxes.track_id = static_cast<uint32_t>(ReadBigEndian(body.data() + id_at, 4));
  if (tkhd.body_size() >= width_at + 8) {
    track.boxes.display_width =
        WordField{tkhd.body + width_at, static_cast<uint32_t>(ReadBigEndian(&body[width_at], 4))};
    track.boxes.display_height = static_cast<uint32_t>(ReadBigEndian(&body[width_at + 4], 4));
  }
  return BoxRead::kBox;
}

// QuickTime's aperture modes: clef and prof hold a display size each, enof the coded one.
BoxRead ReadApertures(ByteSource& source, const Box& tapt, Track& track, Damage& damage) {
  return ForEachChild(source, tapt, damage, [&](const Box& mode) {
    const bool clean = mode.type == Tag("clef");
    if ((!clean && mode.type != Tag("prof")) || mode.body_size() < kFullBoxBytes + 8) {
      return BoxRead::kBox;
    }
    std::array<uint8_t, kFullBoxBytes + 4> body{};
    if (!ReadHead(source, mode, body)) {
      return BoxRead::kReadFailed;
    }
    const WordField width{mode.body + kFullBoxBytes,
                          static_cast<uint32_t>(ReadBigEndian(&body[kFullBoxBytes], 4))};
    (clean ? track.boxes.clean_aperture_width : track.boxes.production_aperture_width) = width;
    return BoxRead::kBox;
  });
}

// The sample table: the first sample entry (of a video track) and where the tables lie.
BoxRead ReadSampleTable(ByteSource& source, const Box& stbl, Track& track, Damage& damage) {
  SampleTables& tables = track.boxes.tables;
  return ForEachChild(source, stbl, damage, [&](const Box& box) {
    if (box.type == Tag("stsd") && track.handler == kVideoHandler) {
      return ForEachBox(source, box.body + kSampleDescriptionBytes, box.end, damage,
                        [&](const Box& entry) {
                          if (track.has_entry) {
                            return BoxRead::kBox;
                          }
                          track.has_entry = true;
                          return ReadSampleEntry(source, entry, track.boxes.entry, damage);
                        });
    }
    if (box.type == Tag("stsz") || box.type == Tag("stz2")) {
      tables.sizes = box;
    } else if (box.type == Tag("stsc")) {
      tables.chunks = box;
    } else if (box.type == Tag("stco") || box.type == Tag("co64")) {
      tables.offsets = box;
    } else if (box.type == Tag("stts")) {
      tables.times = box;
    }
    return BoxRead::kBox;
  });
}

BoxRead ReadMedia(ByteSource& source, const Box& mdia, Track& track, Damage& damage) {
  return ForEachChild(source, mdia, damage, [&](const Box& box) {
    if (box.type == Tag("mdhd")) {
      uint64_t duration = 0;
      return ReadTimes(source, box, track.boxes.media_timescale, duration) ? BoxRead::kBox
                                                                           : BoxRead::kReadFailed;
    }
    if (box.type == Tag("hdlr")) {
      std::array<uint8_t, 12> body{};
      if (!ReadHead(source, box, body)) {
        return BoxRead::kReadFailed;
      }
      track.handler = static_cast<FourCc>(ReadBigEndian(&body[8], 4));  // after pre_defined
      return BoxRead::kBox;
    }
    if (box.type == Tag("minf")) {
      return ForEachChild(source, box, damage, [&](const Box& stbl) {
        return stbl.type == Tag("stbl") ? ReadSampleTable(source, stbl, track, damage)
                                        : BoxRead::kBox;
      });
    }
    return BoxRead::kBox;
  });
}

BoxRead ReadTrack(ByteSource& source, const Box& trak, Track& track, Damage& damage) {
  return ForEachChild(source, trak, damage, [&](const Box& box) {
    if (box.type == Tag("tkhd")) {
      return ReadTrackHeader(source, box, track);
    }
    if (box.type == Tag("tapt")) {
      return ReadApertures(source, box, track, damage);
    }
    if (box.type == Tag("mdia")) {
      return ReadMedia(source, box, track, damage);
    }
    return BoxRead::kBox;
  });
}

BoxRead ReadMovieExtends(ByteSource& source, const Box& mvex, Movie& movie, Damage& damage) {
  movie.fragmented = true;
  return ForEachChild(source, mvex, damage, [&](const Box& box) {
    std::array<uint8_t, 24> body{};
    if ((box.type == Tag("mehd") || box.type == Tag("trex")) && !ReadHead(source, box, body)) {
      return BoxRead::kReadFailed;
    }
    if (box.type == Tag("mehd")) {
      movie.fragment_duration = ReadBigEndian(&body[kFullBoxBytes], body[0] == 1 ? 8 : 4);
    } else if (box.type == Tag("trex")) {
      // track_ID, default_sample_description_index, default_sample_duration,
      // default_sample_size.
      movie.fragment_defaults.push_back({static_cast<uint32_t>(ReadBigEndian(&body[4], 4)),
                                         static_cast<uint32_t>(ReadBigEndian(&body[12], 4)),
                                         static_cast<uint32_t>(ReadBigEndian(&body[16], 4))});
    }
    return BoxRead::kBox;
  });
}

}  // namespace

BoxRead ReadMovie(ByteSource& source, const Box& moov, CodecSet converted, Movie& movie,
                  Damage& damage) {
  return ForEachChild(source, moov, damage, [&](const Box& box) {
    if (box.type == Tag("mvhd")) {
      return ReadTimes(source, box, movie.timescale, movie.duration) ? BoxRead::kBox
                                                                     : BoxRead::kReadFailed;
    }
    if (box.type == Tag("mvex")) {
      return ReadMovieExtends(source, box, movie, damage);
    }
    if (box.type != Tag("trak")) {
      return BoxRead::kBox;
    }
    Track track;
    const BoxRead read = ReadTrack(source, box, track, damage);
    if (read != BoxRead::kBox || track.handler != kVideoHandler || !track.has_entry) {
      return read;
    }
    const SampleEntry& entry = track.boxes.entry;
    if (!movie.video && converted.contains(entry.codec) && !entry.encrypted) {
      movie.video = track.boxes;
    } else if (!movie.video && !movie.other_video) {
      movie.other_video = true;
      movie.other_codec = entry.codec;
      movie.other_encrypted = entry.encrypted;
    }
    return BoxRead::kBox;
  });
}

FragmentDefaults DefaultsOf(const Movie& movie, uint32_t track_id) {
  const auto it =
      std::find_if(movie.fragment_defaults.begin(), movie.fragment_defaults.end(),
                   [track_id](const FragmentDefaults& d) { return d.track_id == track_id; });
  return it == movie.fragment_defaults.end() ? FragmentDefaults{track_id, 0, 0} : *it;
}

}  // namespace quadrel::mp4
