// MP4 and QuickTime movies built box by box: which files are told as such, which track is
// followed and which codec it names, where every sample lies whatever places it (the movie box's
// tables of any layout, or fragments with each way of giving a run's base), and the damaged
// structures refused before anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "core/mp4/Box.h"
#include "core/mp4/Movie.h"
#include "core/mp4/Mp4File.h"
#include "core/mp4/Samples.h"
#include "tests/support/AvcBuilder.h"
#include "tests/support/Mp4Builder.h"
#include "tests/support/OpenedBytes.h"

namespace quadrel::test {
namespace {

// A sample of `count` bytes: one slice after its length.
Bytes Sample(size_t count, uint8_t seed) {
  return LengthPrefixed({SliceNal(count, seed)});
}

// Slice sizes start at 100 and grow by 13 (100, 113, 126 and so on), each with its own seed, so a
// sample taken for its neighbour shows up as a wrong size.
Mp4Track H264Track(size_t samples = 7) {
  Mp4Track track;
  track.configuration = AvcRecord({SpsNal(SpsFields{})});
  for (size_t i = 0; i < samples; ++i) {
    track.samples.push_back(Sample(100 + 13 * i, static_cast<uint8_t>(i + 1)));
  }
  return track;
}

// The handler and entry type are set here because H264Track leaves both at Mp4Track's defaults.
// The samples are plain fill of 60 bytes upwards, since no test reads them as audio.
Mp4Track AudioTrack(size_t samples = 5) {
  Mp4Track track;
  track.handler = "soun";
  track.entry = "mp4a";
  track.configuration.clear();
  for (size_t i = 0; i < samples; ++i) {
    track.samples.push_back(Bytes(60 + i, static_cast<uint8_t>(0xA0 + i)));
  }
  return track;
}

// A built file opened as the conversion opens it.
class Opened : public OpenedBytes {
public:
  // The name is the same for every input, also those expected to be "MOV", so the kind a test sees
  // cannot come from the extension.
  explicit Opened(const Bytes& bytes) : OpenedBytes(bytes, "clip.mp4") {}
};

// The defaults are also the answer for bytes that do not open as a movie: kNo, no damage recorded
// and an empty kind.
struct Finding {
  Found found = Found::kNo;
  VideoTrack track;
  StructureDamage damage;
  std::string kind;
};

// Opens the bytes and runs the search for a video track. The source is declared before the file,
// so it is destroyed after it.
Finding FindIn(const Bytes& bytes) {
  Opened opened(bytes);
  const auto file = mp4::OpenMp4File(opened.source());
  if (!file) {
    return {};
  }
  class NoRecogniser final : public CodecRecogniser {
  public:
    // Recognises nothing whatever it is fed, so a codec in the result was not supplied by this
    // recogniser.
    CodecId Feed(uint32_t, bool, std::span<const uint8_t>) override { return CodecId::kNone; }
  } recogniser;
  Finding result;
  result.kind = file->kind_name();
  result.found =
      file->FindVideo(CodecSet{CodecId::kAvc, CodecId::kMpegVideo}, recogniser, result.track);
  // Read after FindVideo, so that it includes what the search itself ran into; a kDamaged result
  // is checked against this unit and position.
  result.damage = file->damage();
  return result;
}

// Each sample of the first video track of a converted codec, as the tables or fragments place it.
std::vector<mp4::Sample> SamplesOf(const Bytes& bytes) {
  Opened opened(bytes);
  mp4::Damage damage;
  std::optional<mp4::Box> moov;
  // Walks the top-level boxes over the whole file. Returning kBox keeps the walk going past the
  // movie box, which may come first or last depending on the layout.
  mp4::ForEachBox(opened.source(), 0, bytes.size(), damage, [&](const mp4::Box& box) {
    if (box.type == mp4::Tag("moov")) {
      moov = box;
    }
    return mp4::BoxRead::kBox;
  });
  mp4::Movie movie;
  EXPECT_TRUE(moov.has_value());
  EXPECT_EQ(mp4::ReadMovie(opened.source(), *moov, CodecSet{CodecId::kAvc}, movie, damage),
            mp4::BoxRead::kBox);
  std::vector<mp4::Sample> samples;
  // An empty list is enough to signal a missing track: the caller asserts the number of samples
  // before it compares them.
  if (!movie.video) {
    return samples;
  }
  mp4::TrackSamples walk(opened.source(), movie, *movie.video);
  mp4::Sample sample;
  // Whatever ends the walk, its proper end or a failure, ends the loop. A walk that fails early
  // therefore returns too few samples, which the caller's count check catches.
  while (walk.Next(sample) == mp4::SampleRead::kSample) {
    samples.push_back(sample);
  }
  return samples;
}

TEST(Mp4File, IsToldByItsFirstBox) {
  struct Case {
    const char* what;
    Bytes head;
    const char* kind;  // nullptr: not such a file
  };
  const Bytes ftyp = Mp4Box("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0});
  // The 300-byte box is 8 bytes of header and 292 of content. Its length field is 00 00 01 2C, so
  // the first three bytes alone cannot separate it from the sequence header case, 00 00 01 B3; the
  // type that follows has to.
  const Case cases[] = {
      {"a type box", ftyp, "MP4"},
      {"QuickTime's brand", Mp4Box("ftyp", Bytes{'q', 't', ' ', ' ', 0, 0, 2, 0}), "MOV"},
      {"a movie box first", Mp4Box("moov", Bytes(8, 0)), "MOV"},
      {"QuickTime's wide box", Mp4Box("wide", Bytes(8, 0)), "MOV"},
      {"a segment type box", Mp4Box("styp", Bytes(8, 0)), "MP4"},
      // A first box of 256 to 511 bytes begins 00 00 01, as an MPEG start code.
      {"a movie box of 300 bytes", Mp4Box("moov", Bytes(292, 0)), "MOV"},
      {"an MPEG sequence header",
       {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0, 0, 0, 0},
       nullptr},
      {"a transport packet", {0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xB0, 0x0D, 0, 0, 0, 0}, nullptr},
      {"an unknown first box", Mp4Box("abcd", Bytes(8, 0)), nullptr},
      {"a first box shorter than a header", {0, 0, 0, 4, 'f', 't', 'y', 'p', 0, 0, 0, 0}, nullptr},
      {"too short to tell", {0, 0, 0, 8, 'f', 't', 'y'}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The check on the leading bytes and the opening of the whole file must agree for each case.
    EXPECT_EQ(mp4::BeginsAsMp4File(c.head), c.kind != nullptr);
    Opened opened(c.head);
    const auto file = mp4::OpenMp4File(opened.source());
    // A mismatch ends the test here, so the kinds are compared only when there is both a file and
    // an expected name.
    ASSERT_EQ(file != nullptr, c.kind != nullptr);
    if (file) {
      EXPECT_STREQ(file->kind_name(), c.kind);
    }
  }
}

TEST(Mp4File, FollowsTheFirstVideoTrackOfAConvertedCodec) {
  // Builds a short video track known by its entry type and the given child boxes alone: the H.264
  // configuration is cleared so that it cannot hint at a codec.
  const auto entry = [](const char* type, std::vector<Bytes> boxes = {}) {
    Mp4Track track = H264Track(2);
    track.entry = type;
    track.configuration.clear();
    track.entry_boxes = std::move(boxes);
    return track;
  };
  // An esds box: an ES descriptor (tag 3: ES_ID, flags) holding a decoder configuration (tag 4)
  // whose objectTypeIndication is `object_type` (stream type, buffer size and rates zero).
  const auto esds = [](uint8_t object_type) {
    // The lengths must match what follows them. The decoder configuration holds 13 bytes: the
    // object type, 0x11 and eleven zeros. The outer descriptor holds 18: three of its own, then
    // the inner tag, its length and those 13.
    return Mp4FullBox("esds", 0, 0, {0x03, 18, 0,           1,    0,  // ES_Descriptor
                                     0x04, 13, object_type, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  };
  // The original format it names is avc1. Under an "encv" entry the codec is still expected to be
  // kNone, while under "avc1" the entry type itself gives kAvc; both count as encrypted.
  const Bytes sinf = Mp4Box("sinf", Mp4Box("frma", {'a', 'v', 'c', '1'}));
  struct Case {
    const char* what;
    std::vector<Mp4Track> tracks;
    // In these cases `codec` is set when a track is followed, and `other` names the codec of a
    // track that was passed over when none was. In the first case HEVC is passed over, yet `other`
    // stays kNone because H.264 is found after it.
    Found found;
    CodecId codec;
    CodecId other;
    bool encrypted;
  };
  const Case cases[] = {
      {"audio, HEVC, then H.264",
       {AudioTrack(), entry("hvc1"), H264Track()},
       Found::kYes,
       CodecId::kAvc,
       CodecId::kNone,
       false},
      {"avc3", {entry("avc3")}, Found::kYes, CodecId::kAvc, CodecId::kNone, false},
      {"HEVC alone", {entry("hvc1")}, Found::kNo, CodecId::kNone, CodecId::kHevc, false},
      {"MPEG-2 in mp4v",
       {entry("mp4v", {esds(0x61)})},
       Found::kYes,
       CodecId::kMpegVideo,
       CodecId::kNone,
       false},
      {"MPEG-1 in mp4v",
       {entry("mp4v", {esds(0x6A)})},
       Found::kYes,
       CodecId::kMpegVideo,
       CodecId::kNone,
       false},
      // Its group-of-VOP start code is the bytes of a sequence header's: never taken for one.
      {"MPEG-4 Part 2 in mp4v",
       {entry("mp4v", {esds(0x20)})},
       Found::kNo,
       CodecId::kNone,
       CodecId::kMpeg4Visual,
       false},
      {"QuickTime's MPEG-2",
       {entry("m2v1")},
       Found::kYes,
       CodecId::kMpegVideo,
       CodecId::kNone,
       false},
      {"XDCAM HD", {entry("xdv7")}, Found::kYes, CodecId::kMpegVideo, CodecId::kNone, false},
      {"VP9", {entry("vp09")}, Found::kNo, CodecId::kNone, CodecId::kVp9, false},
      {"ProRes", {entry("apcn")}, Found::kNo, CodecId::kNone, CodecId::kProRes, false},
      {"encrypted", {entry("encv", {sinf})}, Found::kNo, CodecId::kNone, CodecId::kNone, true},
      {"H.264 with protection",
       {entry("avc1", {sinf})},
       Found::kNo,
       CodecId::kNone,
       CodecId::kAvc,
       true},
      {"audio alone", {AudioTrack()}, Found::kNo, CodecId::kNone, CodecId::kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Finding found = FindIn(BuildMp4(c.tracks).bytes);
    EXPECT_EQ(found.found, c.found);
    EXPECT_EQ(found.track.codec, c.codec);
    EXPECT_EQ(found.track.other_codec, c.other);
    EXPECT_EQ(found.track.encrypted, c.encrypted);
  }
}

TEST(Mp4File, PlacesEverySampleWhereItLies) {
  struct Case {
    const char* what;
    Mp4Layout layout;
    // Puts an audio track ahead of the video, so that taking the first track, or ignoring the
    // other track's data, gives wrong positions.
    bool audio_first;
  };
  const auto layout = [](auto change) {
    Mp4Layout l;
    change(l);
    return l;
  };
  // The video has seven samples, so five to a chunk leaves a last chunk of two, and one to a chunk
  // gives each sample its own offset.
  const Case cases[] = {
      {"movie box last", {}, false},
      {"movie box first", layout([](Mp4Layout& l) { l.moov_first = true; }), true},
      {"64-bit chunk offsets", layout([](Mp4Layout& l) { l.co64 = true; }), true},
      {"compact sizes", layout([](Mp4Layout& l) { l.stz2 = true; }), false},
      {"a 64-bit media box", layout([](Mp4Layout& l) { l.large_mdat = true; }), false},
      {"a media box to the end", layout([](Mp4Layout& l) {
         // A media box that runs to the end of the file leaves no room for a box after it, so the
         // movie box has to come first.
         l.moov_first = true;
         l.mdat_to_end = true;
       }),
       true},
      {"one sample a chunk", layout([](Mp4Layout& l) { l.samples_per_chunk = 1; }), true},
      {"five samples a chunk", layout([](Mp4Layout& l) { l.samples_per_chunk = 5; }), true},
      {"no type box", layout([](Mp4Layout& l) { l.type_box = false; }), false},
      {"fragments based on their moof", layout([](Mp4Layout& l) { l.fragmented = true; }), true},
      {"fragments with explicit bases", layout([](Mp4Layout& l) {
         l.fragmented = true;
         l.fragment_base = FragmentBase::kExplicit;
       }),
       true},
      {"fragments whose runs follow on", layout([](Mp4Layout& l) {
         l.fragmented = true;
         l.fragment_base = FragmentBase::kImplicit;
       }),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Mp4Track> tracks = {H264Track()};
    if (c.audio_first) {
      tracks.insert(tracks.begin(), AudioTrack());
    }
    const Mp4File built = BuildMp4(tracks, c.layout);
    const size_t video = c.audio_first ? 1 : 0;
    const std::vector<mp4::Sample> samples = SamplesOf(built.bytes);
    // Asserted, not just expected, because the loop below indexes the builder's lists by the same
    // count.
    ASSERT_EQ(samples.size(), tracks[video].samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      // The expected position is the one the builder noted as it wrote the sample, so it does not
      // depend on the tables being read.
      EXPECT_EQ(samples[i].position, built.tracks[video].samples[i]) << "sample " << i;
      EXPECT_EQ(samples[i].size, tracks[video].samples[i].size()) << "sample " << i;
      EXPECT_EQ(samples[i].duration, 1u);
    }
    EXPECT_EQ(FindIn(built.bytes).found, Found::kYes);
  }
}

// A box that runs past its parent or the file, or a table that places a sample outside the file,
// is damage: the file is refused naming it, before anything reads the samples.
TEST(Mp4File, RefusesADamagedStructure) {
  // Overwrites four bytes, big-endian, in its own copy; the built file stays intact for the next
  // case. At a box's first byte this replaces the box's length.
  const auto patched = [](Bytes bytes, uint64_t at, uint32_t value) {
    const Bytes word = BigEndian(value, 4);
    std::copy(word.begin(), word.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
    return bytes;
  };
  // Finds the type's four letters as raw bytes, not by parsing, and steps back over the length
  // before them. `nth` counts from 0, and the type must occur that often.
  const auto find = [](const Bytes& bytes, const std::string& type, size_t nth = 0) {
    auto it = bytes.begin();
    for (size_t k = 0;; ++k) {
      it = std::search(it, bytes.end(), type.begin(), type.end());
      if (k == nth) {
        return static_cast<uint64_t>(it - bytes.begin()) - 4;  // the box's first byte
      }
      ++it;
    }
  };
  const Mp4File plain = BuildMp4({H264Track()});
  const Mp4File fragments = [] {
    Mp4Layout layout;
    layout.fragmented = true;
    return BuildMp4({H264Track()}, layout);
  }();
  const uint64_t trak = find(plain.bytes, "trak");
  const uint64_t moov = find(plain.bytes, "moov");
  const uint64_t stco = find(plain.bytes, "stco");
  const uint64_t mdat = find(plain.bytes, "mdat");
  // The second run is the one damaged, so a check that stops after the first fragment would miss
  // it.
  const uint64_t trun = find(fragments.bytes, "trun", 1);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* unit;
    uint64_t position;
  };
  // The first two lengths end exactly one byte past the file. The media box gets the whole file's
  // length, so it overruns by as much as lies before it. A length of 7 is one short of the 8-byte
  // header. Offset 16 in stco follows length, type, version with flags, and count, which makes it
  // the first chunk offset; 0x7FFFFFF0 lies far outside the file and stays positive in a signed
  // field.
  const Case cases[] = {
      {"a track past its movie box",
       patched(plain.bytes, trak, static_cast<uint32_t>(plain.bytes.size() - trak + 1 - 0)), "trak",
       trak},
      {"the movie box past the file",
       patched(plain.bytes, moov, static_cast<uint32_t>(plain.bytes.size() - moov + 1)), "moov",
       moov},
      {"the media box past the file",
       patched(plain.bytes, mdat, static_cast<uint32_t>(plain.bytes.size())), "mdat", mdat},
      {"a box smaller than its header", patched(plain.bytes, trak, 7), "trak", trak},
      {"a chunk past the file", patched(plain.bytes, stco + 16, 0x7FFFFFF0), "stco", stco},
      {"a run's samples past the file", patched(fragments.bytes, trun + 16, 0x7FFFFFF0), "trun",
       trun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Finding found = FindIn(c.bytes);
    EXPECT_EQ(found.found, Found::kDamaged);
    EXPECT_EQ(found.damage.unit, c.unit);
    // The position is the start of the box at fault, even where the bad value sits 16 bytes inside
    // it.
    EXPECT_EQ(found.damage.position, c.position);
  }
}

}  // namespace
}  // namespace quadrel::test
