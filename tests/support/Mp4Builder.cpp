/*
 * Assembles MP4 files in memory and reports where chosen fields and each sample ended up in the
 * bytes. Boxes are built from the inside out, since a box starts with its own size. BuildMp4 first
 * lays out the samples, then builds the movie box twice: once to learn its size, and again with
 * the chunk offsets that follow from it. Field positions are found relative to their trak and
 * moved to the movie box and then to the file. In a fragmented file the movie box has empty sample
 * tables, and the samples follow in moof and mdat pairs.
 */
#include "tests/support/Mp4Builder.h"

#include <algorithm>
#include <stdexcept>

namespace quadrel::test {
namespace {

// Size and type, four bytes each; the position arithmetic below counts one for every box it
// enters.
constexpr uint64_t kHeader = 8;
constexpr uint32_t kOne = 65536;  // 1.0 in 16.16
// The bytes SampleEntry writes between the entry's header and its first inner box:
// 6+2+16+2+2+4+4+4+2+32+2+2 = 78. It must change together with that list.
constexpr uint64_t kVisualFields = 78;

void Append(Bytes& to, const Bytes& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    Append(all, part);
  }
  return all;
}

// A type of another length would shift every byte after it, so it is refused.
Bytes Type(const std::string& type) {
  if (type.size() != 4) {
    throw std::invalid_argument("a box type has four characters: " + type);
  }
  return Bytes(type.begin(), type.end());
}

// A track's boxes in the movie box, with where its parts lie from the trak's first byte.
struct BuiltTrak {
  Bytes bytes;
  uint64_t configuration = 0;
  uint64_t pasp = 0;
  uint64_t display_width = 0;
  uint64_t clean_aperture = 0;
};

// Version 1 widens both times and the duration from 4 to 8 bytes, which moves the width field;
// Trak relies on this layout to find it.
Bytes TrackHeader(const Mp4Track& track, uint32_t id) {
  const bool long_times = track.header_version == 1;
  const int time = long_times ? 8 : 4;
  // A display size that is set is taken as 16.16 already, while the coded one is converted: 720
  // becomes 720 * 65536 = 47185920.
  const uint32_t width = track.display_width != 0 ? track.display_width : track.width * kOne;
  const uint32_t height = track.display_height != 0 ? track.display_height : track.height * kOne;
  // The identity matrix. Its last element is in 2.30 fixed point, so 1.0 is 0x40000000 there and
  // not 65536.
  Bytes matrix = Cat({BigEndian(kOne, 4), BigEndian(0, 4), BigEndian(0, 4), BigEndian(0, 4),
                      BigEndian(kOne, 4), BigEndian(0, 4), BigEndian(0, 4), BigEndian(0, 4),
                      BigEndian(0x40000000, 4)});
  return Mp4FullBox("tkhd", track.header_version, 3,
                    Cat({BigEndian(0, time), BigEndian(0, time), BigEndian(id, 4), BigEndian(0, 4),
                         BigEndian(track.samples.size(), time), Bytes(8, 0), BigEndian(0, 8),
                         matrix, BigEndian(width, 4), BigEndian(height, 4)}));
}

Bytes SampleEntry(const Mp4Track& track) {
  Bytes body =
      Cat({Bytes(6, 0), BigEndian(1, 2), Bytes(16, 0), BigEndian(track.width, 2),
           BigEndian(track.height, 2), BigEndian(0x00480000, 4), BigEndian(0x00480000, 4),
           BigEndian(0, 4), BigEndian(1, 2), Bytes(32, 0), BigEndian(24, 2), BigEndian(0xFFFF, 2)});
  // Trak computes positions from this order: the configuration, then the extra boxes, then pasp.
  if (!track.configuration.empty()) {
    Append(body, Mp4Box(track.configuration_box, track.configuration));
  }
  for (const Bytes& box : track.entry_boxes) {
    Append(body, box);
  }
  if (track.pasp) {
    Append(body, Mp4Box("pasp",
                        Cat({BigEndian(track.pasp->first, 4), BigEndian(track.pasp->second, 4)})));
  }
  return Mp4Box(track.entry, body);
}

// The sample tables: chunks of `per_chunk` samples at `chunk_offsets` (none in a fragmented
// file's movie box).
Bytes SampleTables(const Mp4Track& track, const Mp4Layout& layout,
                   const std::vector<uint64_t>& chunk_offsets) {
  const bool fragmented = layout.fragmented;
  // With no samples the time and chunk tables get zero entries, as a movie box followed by
  // fragments needs.
  const size_t count = fragmented ? 0 : track.samples.size();
  Bytes sizes;
  for (size_t i = 0; i < count; ++i) {
    // In stz2 each size has 16 bits, so samples must stay below 65536 bytes; BigEndian would drop
    // the higher bits.
    Append(sizes, BigEndian(track.samples[i].size(), layout.stz2 ? 2 : 4));
  }
  // stz2 names its field size, 16 bits. In stsz the leading 0 says that the sizes differ and a
  // table of them follows.
  const Bytes size_box =
      layout.stz2
          ? Mp4FullBox("stz2", 0, 0, Cat({Bytes(3, 0), Bytes{16}, BigEndian(count, 4), sizes}))
          : Mp4FullBox("stsz", 0, 0, Cat({BigEndian(0, 4), BigEndian(count, 4), sizes}));
  Bytes offsets;
  for (const uint64_t offset : chunk_offsets) {
    Append(offsets, BigEndian(offset, layout.co64 ? 8 : 4));
  }
  // One entry starting at chunk 1 holds for the chunks after it as well: samples per chunk, then
  // sample description 1.
  const Bytes chunks = count == 0 ? BigEndian(0, 4)
                                  : Cat({BigEndian(1, 4), BigEndian(1, 4),
                                         BigEndian(layout.samples_per_chunk, 4), BigEndian(1, 4)});
  return Cat({Mp4FullBox("stts", 0, 0,
                         count == 0 ? BigEndian(0, 4)
                                    : Cat({BigEndian(1, 4), BigEndian(count, 4),
                                           BigEndian(track.sample_duration, 4)})),
              Mp4FullBox("stsc", 0, 0, chunks), size_box,
              Mp4FullBox(layout.co64 ? "co64" : "stco", 0, 0,
                         Cat({BigEndian(chunk_offsets.size(), 4), offsets}))});
}

// Positions in the result count from the trak's first byte; BuildMp4 shifts them to the file. They
// follow from box sizes and not from a search, so a box added or moved here needs the sums below
// changed too.
BuiltTrak Trak(const Mp4Track& track, uint32_t id, const Mp4Layout& layout,
               const std::vector<uint64_t>& chunk_offsets) {
  BuiltTrak built;
  const Bytes tkhd = TrackHeader(track, id);
  Bytes tapt;
  // Without an aperture width tapt stays empty and adds neither bytes nor size. Otherwise clef and
  // prof get the given width, and enof the coded one.
  if (track.aperture_width) {
    const auto mode = [&](const char* type, uint32_t width) {
      return Mp4FullBox(type, 0, 0, Cat({BigEndian(width, 4), BigEndian(track.height * kOne, 4)}));
    };
    tapt = Mp4Box("tapt",
                  Cat({mode("clef", *track.aperture_width), mode("prof", *track.aperture_width),
                       mode("enof", track.width * kOne)}));
  }
  const int time = track.header_version == 1 ? 8 : 4;
  const Bytes mdhd =
      Mp4FullBox("mdhd", track.header_version, 0,
                 Cat({BigEndian(0, time), BigEndian(0, time), BigEndian(track.timescale, 4),
                      BigEndian(track.samples.size() * track.sample_duration, time),
                      BigEndian(0x55C4, 2), BigEndian(0, 2)}));
  const Bytes hdlr =
      Mp4FullBox("hdlr", 0, 0, Cat({BigEndian(0, 4), Type(track.handler), Bytes(12, 0), Bytes{0}}));
  const Bytes entry = SampleEntry(track);
  const Bytes stsd = Mp4FullBox("stsd", 0, 0, Cat({BigEndian(1, 4), entry}));
  const Bytes stbl = Mp4Box("stbl", Cat({stsd, SampleTables(track, layout, chunk_offsets)}));
  const Bytes minf = Mp4Box("minf", stbl);
  const Bytes mdia = Mp4Box("mdia", Cat({mdhd, hdlr, minf}));
  built.bytes = Mp4Box("trak", Cat({tkhd, tapt, mdia}));

  // From the end of tkhd's header to the width: version and flags 4, times, id, reserved and
  // duration 20, then 8 + 8 + 36 for the matrix, 76 in all. Version 1 has three fields of 8 bytes
  // instead of 4, hence 88.
  const uint64_t width_at = track.header_version == 1 ? 88 : 76;
  built.display_width = kHeader + kHeader + width_at;
  // The width in clef, the first box in tapt: past the trak header, tkhd, the headers of tapt and
  // clef, and clef's version and flags. It means something only when the track has an aperture
  // width.
  built.clean_aperture = kHeader + tkhd.size() + kHeader + kHeader + 4;
  // The sample entry's boxes: trak, mdia, mdhd, hdlr, minf, stbl, stsd and its count, entry.
  const uint64_t entry_at = kHeader + tkhd.size() + tapt.size() + kHeader + mdhd.size() +
                            hdlr.size() + kHeader + kHeader + kHeader + 8;
  uint64_t at = entry_at + kHeader + kVisualFields;
  if (!track.configuration.empty()) {
    // Points at the record itself, past the header of its box.
    built.configuration = at + kHeader;
    at += kHeader + track.configuration.size();
  }
  for (const Bytes& box : track.entry_boxes) {
    at += box.size();
  }
  // Points at the horizontal spacing, past the pasp header. It is computed without a pasp too, and
  // then names no such field.
  built.pasp = at + kHeader;
  return built;
}

// The timescale is 1000, so the duration is in milliseconds.
Bytes MovieHeader(uint64_t duration) {
  return Mp4FullBox("mvhd", 0, 0,
                    Cat({BigEndian(0, 4), BigEndian(0, 4), BigEndian(1000, 4),
                         BigEndian(duration, 4), BigEndian(0x00010000, 4), BigEndian(0x0100, 2),
                         Bytes(10, 0), Bytes(36, 0), Bytes(24, 0), BigEndian(3, 4)}));
}

// The samples in movie fragments of `samples_per_fragment` samples of each track: a moof (mfhd,
// a traf per track with samples in it) and its mdat, each track's samples after the other's.
void AppendFragments(const std::vector<Mp4Track>& tracks, const Mp4Layout& layout, Bytes& file,
                     std::vector<std::vector<uint64_t>>& sample_at) {
  // The longest track decides how many fragments there are; shorter ones drop out of the later
  // ones.
  size_t most = 0;
  for (const Mp4Track& track : tracks) {
    most = std::max(most, track.samples.size());
  }
  uint32_t sequence = 1;
  // samples_per_fragment must not be 0, or the loop would not advance.
  for (size_t first = 0; first < most; first += layout.samples_per_fragment, ++sequence) {
    const auto in_fragment = [&](const Mp4Track& track) {
      const size_t end = std::min(track.samples.size(), first + layout.samples_per_fragment);
      // The inner min gives a finished track an empty range: with 5 samples and first = 8 both
      // ends are 5.
      return std::make_pair(std::min(first, end), end);
    };
    // Called twice for each fragment. The size doesn't depend on the two positions, since they go
    // into fields of fixed width.
    const auto moof = [&](uint64_t moof_at, uint64_t media_at) {
      Bytes body = Mp4FullBox("mfhd", 0, 0, BigEndian(sequence, 4));
      // The sample bytes of the tracks already handled in this fragment, which is where the next
      // track's data starts in the mdat.
      uint64_t data = 0;
      bool first_traf = true;
      for (size_t t = 0; t < tracks.size(); ++t) {
        const auto [from, to] = in_fragment(tracks[t]);
        if (from == to) {
          continue;
        }
        Bytes tfhd_fields = BigEndian(t + 1, 4);
        uint32_t tfhd_flags = 0;
        uint32_t trun_flags = 0x000200;  // sample sizes
        Bytes offset;
        // Three ways to say where a track's data starts. kMoof counts from the moof's first byte:
        // with a moof of 100 bytes and 50 bytes of data in the first track, the offsets are 108
        // and 158. kExplicit puts the file position in tfhd and leaves trun without an offset.
        // kImplicit gives an offset to the first traf only, and each later one continues where the
        // data before it ended.
        switch (layout.fragment_base) {
          case FragmentBase::kMoof:
            tfhd_flags = 0x020000;
            trun_flags |= 0x000001;
            offset = BigEndian(media_at - moof_at + data, 4);
            break;
          case FragmentBase::kExplicit:
            tfhd_flags = 0x000001;
            Append(tfhd_fields, BigEndian(media_at + data, 8));
            break;
          case FragmentBase::kImplicit:
            if (first_traf) {
              trun_flags |= 0x000001;
              offset = BigEndian(media_at - moof_at, 4);
            }
            break;
        }
        Bytes sizes;
        for (size_t i = from; i < to; ++i) {
          Append(sizes, BigEndian(tracks[t].samples[i].size(), 4));
          data += tracks[t].samples[i].size();
        }
        Append(body,
               Mp4Box("traf", Cat({Mp4FullBox("tfhd", 0, tfhd_flags, tfhd_fields),
                                   Mp4FullBox("trun", 0, trun_flags,
                                              Cat({BigEndian(to - from, 4), offset, sizes}))})));
        first_traf = false;
      }
      return Mp4Box("moof", body);
    };
    const uint64_t moof_at = file.size();
    // The first call serves only for the size, so its media position may be any value. kHeader is
    // the header of the mdat that follows.
    const uint64_t media_at = moof_at + moof(moof_at, moof_at).size() + kHeader;
    Append(file, moof(moof_at, media_at));
    Bytes media;
    // The samples must be written in the order in which moof counted them in data: by track, then
    // by sample.
    for (size_t t = 0; t < tracks.size(); ++t) {
      const auto [from, to] = in_fragment(tracks[t]);
      for (size_t i = from; i < to; ++i) {
        sample_at[t].push_back(media_at + media.size());
        Append(media, tracks[t].samples[i]);
      }
    }
    Append(file, Mp4Box("mdat", media));
  }
}

}  // namespace

// Keeps the low `count` bytes and drops higher ones: 0x200 in 4 bytes is 00 00 02 00. The caller
// chooses a width that fits.
Bytes BigEndian(uint64_t value, int count) {
  Bytes bytes(static_cast<size_t>(count));
  for (int i = count - 1; i >= 0; --i) {
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
    value >>= 8;
  }
  return bytes;
}

Bytes Mp4Box(const std::string& type, const Bytes& body, bool large) {
  // A 32-bit size of 1 says that the real size follows the type in 64 bits. The header then has 16
  // bytes, so a body of 100 gives 116 instead of 108.
  if (large) {
    return Cat({BigEndian(1, 4), Type(type), BigEndian(body.size() + 16, 8), body});
  }
  return Cat({BigEndian(body.size() + kHeader, 4), Type(type), body});
}

// The version and the 24-bit flags are part of the body for the size, which is why positions
// inside such a box add 4.
Bytes Mp4FullBox(const std::string& type, uint8_t version, uint32_t flags, const Bytes& body) {
  return Mp4Box(type, Cat({Bytes{version}, BigEndian(flags, 3), body}));
}

// Profile and level are fixed and not read from the SPS. The length size shares a byte with six
// set bits (4 gives 0xFF) and the SPS count one with three (1 gives 0xE1), so there can be at most
// 31 units, each shorter than 65536 bytes. One fixed PPS closes the record.
Bytes AvcRecord(const std::vector<Bytes>& sps, uint32_t length_size) {
  Bytes record{1,
               77,
               0x40,
               40,
               static_cast<uint8_t>(0xFC | (length_size - 1)),
               static_cast<uint8_t>(0xE0 | sps.size())};
  for (const Bytes& unit : sps) {
    Append(record, BigEndian(unit.size(), 2));
    Append(record, unit);
  }
  const Bytes pps{0x68, 0xEE, 0x3C, 0x80};
  return Cat({record, Bytes{1}, BigEndian(pps.size(), 2), pps});
}

Mp4File BuildMp4(const std::vector<Mp4Track>& tracks, const Mp4Layout& layout) {
  const Bytes ftyp = layout.type_box ? Mp4Box("ftyp", Cat({Type(layout.brand), BigEndian(0x200, 4),
                                                           Type(layout.brand), Type("mp41")}))
                                     : Bytes{};
  // The sample data: each track's samples one after another, in chunks or fragments.
  const auto movie = [&](const std::vector<std::vector<uint64_t>>& chunk_offsets,
                         std::vector<BuiltTrak>& built) {
    // The movie lasts as long as its first track, in thousandths of a second.
    const uint64_t duration =
        tracks.empty()
            ? 0
            : tracks[0].samples.size() * tracks[0].sample_duration * 1000 / tracks[0].timescale;
    Bytes body = MovieHeader(layout.fragmented ? 0 : duration);
    if (layout.fragmented) {
      Bytes trex;
      for (size_t t = 0; t < tracks.size(); ++t) {
        // The sample duration has to be given here, as neither tfhd nor trun carries one.
        Append(trex, Mp4FullBox("trex", 0, 0,
                                Cat({BigEndian(t + 1, 4), BigEndian(1, 4),
                                     BigEndian(tracks[t].sample_duration, 4), BigEndian(0, 4),
                                     BigEndian(0, 4)})));
      }
      Append(body, Mp4Box("mvex", trex));
    }
    // The second build must replace the positions of the first, not add to them.
    built.clear();
    for (size_t t = 0; t < tracks.size(); ++t) {
      built.push_back(Trak(tracks[t], static_cast<uint32_t>(t + 1), layout, chunk_offsets[t]));
    }
    // The traks follow the movie box's header, mvhd and, in a fragmented file, mvex, so this has
    // to be taken after those are in the body.
    uint64_t at = kHeader + body.size();
    for (BuiltTrak& trak : built) {
      for (uint64_t* place :
           {&trak.configuration, &trak.pasp, &trak.display_width, &trak.clean_aperture}) {
        *place += at;
      }
      at += trak.bytes.size();
      Append(body, trak.bytes);
    }
    return Mp4Box("moov", body);
  };

  Mp4File file;
  std::vector<BuiltTrak> built;
  std::vector<std::vector<uint64_t>> chunk_offsets(tracks.size());
  Bytes media;  // the samples as they follow each other, from the media's first byte
  std::vector<std::vector<uint64_t>> sample_at(tracks.size());  // from the media's first byte
  if (!layout.fragmented) {
    for (size_t t = 0; t < tracks.size(); ++t) {
      for (size_t i = 0; i < tracks[t].samples.size(); ++i) {
        // Starts a chunk every samples_per_chunk samples, which must not be 0: 5 samples at 2 per
        // chunk start chunks at samples 0, 2 and 4.
        if (i % layout.samples_per_chunk == 0) {
          chunk_offsets[t].push_back(media.size());
        }
        sample_at[t].push_back(media.size());
        Append(media, tracks[t].samples[i]);
      }
    }
  }
  const uint64_t mdat_header = layout.large_mdat ? 16 : kHeader;
  // The chunks must be counted before this, because the number of offsets decides the size of the
  // tables.
  const Bytes first_moov = movie(chunk_offsets, built);  // its size, with offsets of any value
  // With the movie box at the end the media directly follows ftyp, so its size does not count.
  const uint64_t media_at = ftyp.size() + (layout.moov_first ? first_moov.size() : 0) + mdat_header;
  for (auto& offsets : chunk_offsets) {
    for (uint64_t& offset : offsets) {
      offset += media_at;
    }
  }
  const Bytes moov = movie(chunk_offsets, built);
  Bytes mdat = Mp4Box("mdat", media, layout.large_mdat);
  if (layout.mdat_to_end) {
    // A size of 0 means that the box runs to the end of the file. That holds only when mdat is
    // last, so the layout needs moov_first.
    std::fill(mdat.begin(), mdat.begin() + 4, 0);
  }
  file.bytes = layout.moov_first ? Cat({ftyp, moov}) : ftyp;
  if (!layout.fragmented) {
    Append(file.bytes, mdat);
  }
  if (!layout.moov_first) {
    // The movie box comes after all that is written so far, so this must be read before it is
    // appended.
    const uint64_t shift = file.bytes.size();
    for (BuiltTrak& trak : built) {
      for (uint64_t* place :
           {&trak.configuration, &trak.pasp, &trak.display_width, &trak.clean_aperture}) {
        *place += shift;
      }
    }
    Append(file.bytes, moov);
  } else {
    for (BuiltTrak& trak : built) {
      for (uint64_t* place :
           {&trak.configuration, &trak.pasp, &trak.display_width, &trak.clean_aperture}) {
        *place += ftyp.size();
      }
    }
  }
  // Must run before AppendFragments, which stores positions in the file already. In a fragmented
  // file the lists are still empty here and nothing is shifted.
  for (size_t t = 0; t < tracks.size(); ++t) {
    for (uint64_t& at : sample_at[t]) {
      at += media_at;  // from the media's first byte to the file's
    }
  }
  if (layout.fragmented) {
    AppendFragments(tracks, layout, file.bytes, sample_at);
  }
  // The positions of the configuration, pasp and clean aperture are shifted and returned for each
  // track, even when it has no such box; a test may use only those of boxes it asked for.
  for (size_t t = 0; t < tracks.size(); ++t) {
    file.tracks.push_back({built[t].configuration, sample_at[t], built[t].pasp,
                           built[t].display_width, built[t].clean_aperture});
  }
  return file;
}

}  // namespace quadrel::test
