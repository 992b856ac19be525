// The engine on MP4 and QuickTime movies built box by box: every SPS of the track (in its
// configuration record and inside its samples, reached from unit length to unit length) and the
// movie's own aspect fields (pasp, the track header's display width, QuickTime's apertures) take
// the target, each byte recorded first; only those bytes change, whatever the layout; the listing
// names them all; a damaged movie is refused before anything is created; the restore gives the
// file back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/avc/SequenceParameterSet.h"
#include "core/hevc/ConfigurationRecord.h"
#include "core/hevc/SequenceParameterSet.h"
#include "core/undo/Restore.h"
#include "core/undo/SideFiles.h"
#include "tests/support/AvcBuilder.h"
#include "tests/support/HevcBuilder.h"
#include "tests/support/Mp4Builder.h"
#include "tests/unit/core/EngineTestSupport.h"

namespace quadrel::test {
namespace {

constexpr uint32_t kOne = 65536;  // 1.0 in 16.16

// 1440 x 1080 (1088 coded, 8 rows cropped) at 25 Hz; aspect_ratio_idc from bit `offset` of a
// byte on.
SpsFields Hd(uint8_t aspect_ratio_idc, uint32_t offset = 0) {
  SpsFields fields = HdSpsFields(aspect_ratio_idc);
  fields.timing = SpsFields::Timing{1, 50};
  return WithAspectAt(fields, offset);
}

// Where an SPS's NAL unit lies in a built file.
struct SpsPlace {
  uint64_t position = 0;
  size_t size = 0;
};

// A movie of 1440 x 1080 H.264 shown 16:9 (SAR 4:3, code 14), and where each SPS lies.
struct Movie {
  Mp4File built;
  std::vector<SpsPlace> sps;    // those of the stream: they take the target
  std::vector<SpsPlace> other;  // another picture size: they stay
};

// The configuration record's SPS, then samples of which every fourth repeats an SPS after an
// access unit delimiter (its aspect field at another bit each time), and one an SPS of another
// picture size.
Movie HdMovie(const Mp4Layout& layout, Mp4Track track = {}) {
  const Bytes first = SpsNal(Hd(14, 3));
  track.width = 1440;
  track.height = 1080;
  track.configuration = AvcRecord({first});
  std::vector<std::pair<size_t, bool>> units;  // sample, of the stream
  for (size_t i = 0; i < 12; ++i) {
    std::vector<Bytes> sample = {AccessUnitDelimiter()};
    if (i % 4 == 0) {
      sample.push_back(SpsNal(Hd(14, static_cast<uint32_t>(i / 4) * 3 % 8)));
      units.emplace_back(i, true);
    } else if (i == 5) {
      SpsFields small = Hd(14);
      small.pic_width_in_mbs_minus1 = 44;
      sample.push_back(SpsNal(small));
      units.emplace_back(i, false);
    }
    sample.push_back(SliceNal(200 + 31 * i, static_cast<uint8_t>(i + 1)));
    track.samples.push_back(LengthPrefixed(sample));
  }
  Movie movie;
  movie.built = BuildMp4({track}, layout);
  const Mp4Places& places = movie.built.tracks[0];
  // The record's SPS after its six fixed bytes and its length.
  movie.sps.push_back({places.configuration + 8, first.size()});
  const size_t after_delimiter = 4 + AccessUnitDelimiter().size() + 4;
  for (const auto& [sample, ours] : units) {
    const Bytes& bytes = track.samples[sample];
    size_t size = 0;
    for (size_t k = after_delimiter - 4; k < after_delimiter; ++k) {
      size = size << 8 | bytes[k];
    }
    (ours ? movie.sps : movie.other).push_back({places.samples[sample] + after_delimiter, size});
  }
  return movie;
}

// aspect_ratio_idc of the SPS at `place` in `file`.
int AspectAt(const Bytes& file, const SpsPlace& place) {
  const Bytes nal(file.begin() + static_cast<ptrdiff_t>(place.position),
                  file.begin() + static_cast<ptrdiff_t>(place.position + place.size));
  std::vector<uint64_t> positions(nal.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    positions[i] = place.position + i;
  }
  const auto reading = avc::ReadSps({nal, positions, false});
  return reading ? reading->sps.aspect_ratio_idc : -1;
}

uint32_t WordAt(const Bytes& file, uint64_t position) {
  uint32_t word = 0;
  for (uint64_t k = position; k < position + 4; ++k) {
    word = word << 8 | file[k];
  }
  return word;
}

// The positions a backup file lists (its lines after the first, first field), and whether every
// line of a movie field has three fields with the whole byte's mask.
std::vector<uint64_t> ListedPositions(const std::string& backup) {
  std::vector<uint64_t> positions;
  size_t at = backup.find("\r\n") + 2;
  while (at < backup.size()) {
    const size_t end = backup.find("\r\n", at);
    positions.push_back(std::stoull(backup.substr(at, backup.find(' ', at) - at)));
    at = end + 2;
  }
  std::sort(positions.begin(), positions.end());
  return positions;
}

class Mp4EngineTest : public EngineTest {
protected:
  Mp4EngineTest() { video_path_ = dir_.File("clip.mp4"); }
};

TEST_F(Mp4EngineTest, ConvertsEverySpsAndTheMovieFields) {
  struct Case {
    const char* what;
    Mp4Layout layout;
    Mp4Track track;
    uint32_t display_width;  // the track header's after the conversion
  };
  const auto layout = [](auto change) {
    Mp4Layout l;
    change(l);
    return l;
  };
  Mp4Track mp4;
  mp4.pasp = {{4, 3}};
  mp4.display_width = 1920 * kOne;
  Mp4Track tkhd_only;  // no pixel-aspect box: the track header alone shows 16:9
  tkhd_only.display_width = 1920 * kOne;
  tkhd_only.header_version = 1;
  Mp4Track quicktime;  // the coded width in the track header, the display width in tapt
  quicktime.pasp = {{4, 3}};
  quicktime.aperture_width = 1920 * kOne;
  const Case cases[] = {
      {"movie box last", {}, mp4, 1440 * kOne},
      {"movie box first", layout([](Mp4Layout& l) { l.moov_first = true; }), mp4, 1440 * kOne},
      {"64-bit offsets, 64-bit media box", layout([](Mp4Layout& l) {
         l.co64 = true;
         l.large_mdat = true;
       }),
       mp4, 1440 * kOne},
      {"fragments", layout([](Mp4Layout& l) { l.fragmented = true; }), mp4, 1440 * kOne},
      {"fragments whose runs follow on", layout([](Mp4Layout& l) {
         l.fragmented = true;
         l.fragment_base = FragmentBase::kImplicit;
       }),
       mp4, 1440 * kOne},
      {"no pixel-aspect box", {}, tkhd_only, 1440 * kOne},
      {"QuickTime", layout([](Mp4Layout& l) { l.brand = "qt  "; }), quicktime, 1440 * kOne},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveSideFiles();
    const Movie movie = HdMovie(c.layout, c.track);
    const Mp4Places& places = movie.built.tracks[0];
    const Outcome outcome = Convert(movie.built.bytes, 1);
    ASSERT_EQ(outcome.rc, RC_BACKUP_CREATED);
    for (const SpsPlace& sps : movie.sps) {
      EXPECT_EQ(AspectAt(outcome.video, sps), 1) << "SPS at " << sps.position;
    }
    for (const SpsPlace& sps : movie.other) {
      EXPECT_EQ(AspectAt(outcome.video, sps), 14) << "SPS at " << sps.position;
    }
    EXPECT_EQ(WordAt(outcome.video, places.display_width), c.display_width);
    if (c.track.pasp) {
      EXPECT_EQ(WordAt(outcome.video, places.pasp), 1u);
      EXPECT_EQ(WordAt(outcome.video, places.pasp + 4), 1u);
    }
    if (c.track.aperture_width) {
      EXPECT_EQ(WordAt(outcome.video, places.clean_aperture), 1440 * kOne);
      EXPECT_EQ(WordAt(outcome.video, places.clean_aperture + 20), 1440 * kOne);
    }
    // One progress report per SPS of the stream; only listed bytes differ.
    EXPECT_EQ(outcome.events.size() > 0, true);
    size_t reports = 0;
    for (const HookEvent& event : outcome.events) {
      reports += event.kind == HookEvent::Kind::kMatchProgress ? 1 : 0;
    }
    EXPECT_EQ(reports, movie.sps.size());
    ASSERT_TRUE(outcome.backup.has_value());
    const std::vector<uint64_t> listed = ListedPositions(*outcome.backup);
    for (const uint64_t changed : ChangedPositions(movie.built.bytes, outcome.video)) {
      EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), changed))
          << "byte " << changed << " changed without its line";
    }
    ASSERT_EQ(RestoreFile(video_path_).status, RestoreStatus::kRestored);
    EXPECT_EQ(FirstDifference(movie.built.bytes, ReadFile(video_path_)), "equal");
  }
}

TEST_F(Mp4EngineTest, OutcomeDoesNotDependOnHowTheMovieIsRead) {
  Mp4Track track;
  track.pasp = {{4, 3}};
  track.display_width = 1920 * kOne;
  const Movie movie = HdMovie({}, track);
  std::optional<Outcome> first;
  for (const ReadWay& way : kReadWays) {
    SCOPED_TRACE(Describe(way));
    RemoveSideFiles();
    window_size_ = way.window;
    WriteFile(video_path_, movie.built.bytes);
    const Outcome outcome = Run(1, 0, kDefaultHeaderSearchLimit, way.block);
    if (!first) {
      first = outcome;
      continue;
    }
    EXPECT_EQ(outcome.rc, first->rc);
    EXPECT_EQ(FirstDifference(first->video, outcome.video), "equal");
    EXPECT_EQ(outcome.backup, first->backup);
    EXPECT_EQ(outcome.log, first->log);
  }
}

// The units of a sample are reached by their lengths alone: bytes within a unit that look like a
// start code and an SPS are never read as one; a unit whose length runs past its sample ends the
// sample; the length may be one, two or four bytes.
TEST_F(Mp4EngineTest, StepsFromUnitToUnitByTheirLengths) {
  const Bytes sps = SpsNal(Hd(14));
  Bytes disguised = SliceNal(60, 3);  // a slice whose bytes hold 00 00 00 01 and an SPS
  const Bytes annex_b = AnnexB({sps});
  disguised.insert(disguised.begin() + 20, annex_b.begin(), annex_b.end());
  for (const uint32_t length_size : {1u, 2u, 4u}) {
    SCOPED_TRACE(length_size);
    RemoveSideFiles();
    Mp4Track track;
    track.width = 1440;
    track.height = 1080;
    track.configuration = AvcRecord({}, length_size);  // no SPS of its own: the samples' count
    track.samples = {LengthPrefixed({AccessUnitDelimiter(), sps, SliceNal(90, 1)}, length_size),
                     LengthPrefixed({disguised, Bytes{}, sps}, length_size),
                     LengthPrefixed({SliceNal(40, 2)}, length_size)};
    // The last sample's unit claims a byte more than the sample holds.
    track.samples[2][length_size - 1] += 1;
    const Mp4File built = BuildMp4({track});
    const auto at = [&](size_t sample, size_t offset) {
      return SpsPlace{built.tracks[0].samples[sample] + offset, sps.size()};
    };
    const SpsPlace first = at(0, length_size + AccessUnitDelimiter().size() + length_size);
    const SpsPlace inside = at(1, length_size + 20 + 4);
    const SpsPlace second = at(1, 3 * length_size + disguised.size());
    const Outcome outcome = Convert(built.bytes, 1);
    ASSERT_EQ(outcome.rc, RC_BACKUP_CREATED);
    EXPECT_EQ(AspectAt(outcome.video, first), 1);
    EXPECT_EQ(AspectAt(outcome.video, second), 1);
    EXPECT_EQ(AspectAt(outcome.video, inside), 14);
    EXPECT_EQ(ChangedPositions(built.bytes, outcome.video).size(), 2u);
  }
}

TEST_F(Mp4EngineTest, ListsEverySpsAndEveryFieldAndChangesNothing) {
  Mp4Track track;
  track.pasp = {{4, 3}};
  track.display_width = 1920 * kOne;
  const Movie movie = HdMovie({}, track);
  const Mp4Places& places = movie.built.tracks[0];
  const Outcome outcome = Convert(movie.built.bytes, 1, FLAG_LIST_HEADERS);
  ASSERT_EQ(outcome.rc, RC_DONE);
  EXPECT_EQ(FirstDifference(movie.built.bytes, outcome.video), "equal");
  EXPECT_FALSE(outcome.backup.has_value());
  ASSERT_TRUE(outcome.list.has_value());
  const auto line = [](uint64_t position, const std::string& rest) {
    char text[64];
    std::snprintf(text, sizeof text, "%12llu %08llx ", static_cast<unsigned long long>(position),
                  static_cast<unsigned long long>(position));
    return text + rest + "\r\n";
  };
  std::string expected = video_path_ + " sequence parameter set list\r\n";
  for (const SpsPlace& sps : movie.sps) {
    const Bytes nal(movie.built.bytes.begin() + static_cast<ptrdiff_t>(sps.position),
                    movie.built.bytes.begin() + static_cast<ptrdiff_t>(sps.position + sps.size));
    std::vector<uint64_t> positions(nal.size());
    for (size_t i = 0; i < positions.size(); ++i) {
      positions[i] = sps.position + i;
    }
    const auto reading = avc::ReadSps({nal, positions, false});
    ASSERT_TRUE(reading.has_value());
    expected += line(reading->field[0].position, " 14 SAR 4:3(14)");
  }
  expected += line(places.display_width, "tkhd width 1920");
  expected += line(places.pasp, "pasp hSpacing 4");
  expected += line(places.pasp + 4, "pasp vSpacing 3");
  EXPECT_EQ(*outcome.list, expected);
}

// A movie whose boxes run past their parent is refused before anything is created.
TEST_F(Mp4EngineTest, RefusesADamagedMovieBeforeCreatingAnything) {
  Bytes bytes = HdMovie({}).built.bytes;
  const std::string trak = "trak";
  const auto at = std::search(bytes.begin(), bytes.end(), trak.begin(), trak.end()) - 4;
  at[3] = static_cast<uint8_t>(at[3] + 1);  // a byte past its movie box, the file's last
  const Outcome outcome = Convert(bytes, 1);
  EXPECT_EQ(outcome.rc, RC_DAMAGED_STRUCTURE);
  EXPECT_EQ(FirstDifference(bytes, outcome.video), "equal");
  EXPECT_FALSE(outcome.backup.has_value());
  EXPECT_FALSE(FileExists(BackupPath() + kBackupTempSuffix));
}

// The stream declares the target already but the movie shows another aspect: only the movie's
// fields change. A stop leaves them as they were.
TEST_F(Mp4EngineTest, TheMovieFieldsFollowTheStreamsAndOnlyAWholeWalk) {
  Mp4Track track;
  track.pasp = {{4, 3}};
  track.display_width = 1920 * kOne;
  track.width = 1440;
  track.height = 1080;
  track.configuration = AvcRecord({SpsNal(Hd(1))});
  track.samples = {LengthPrefixed({SliceNal(100, 1)}), LengthPrefixed({SliceNal(120, 2)})};
  const Mp4File built = BuildMp4({track});
  const Mp4Places& places = built.tracks[0];

  const Outcome outcome = Convert(built.bytes, 1);
  ASSERT_EQ(outcome.rc, RC_BACKUP_CREATED);
  // 1920.0 is 07 80 00 00 in 16.16, 1440.0 05 A0 00 00.
  std::vector<uint64_t> expected = {places.display_width, places.display_width + 1, places.pasp + 3,
                                    places.pasp + 7};
  EXPECT_EQ(ChangedPositions(built.bytes, outcome.video), expected);
  // Whole bytes, each with its own former value.
  EXPECT_NE(outcome.backup->find(std::to_string(places.pasp + 3) + " 4 255\r\n"),
            std::string::npos);

  // Stopped at the second sample: the SPS of the record is on record (its byte stays), the movie's
  // fields are not.
  RemoveSideFiles();
  RecordingHooks stopping;
  stopping.StopAtAbortPoll(2);
  const Outcome stopped =
      Convert(built.bytes, 1, 0, kDefaultHeaderSearchLimit, kDefaultReadBlockSize, &stopping);
  EXPECT_GE(stopped.rc, 0);
  EXPECT_EQ(FirstDifference(built.bytes, stopped.video), "equal");
  ASSERT_TRUE(stopped.backup.has_value());
  EXPECT_EQ(stopped.backup->find(std::to_string(places.pasp)), std::string::npos);
}

// MPEG-2 video in a QuickTime movie: the sequence headers inside the samples and the one the
// sample entry keeps (glbl) take the target; the pixel aspect follows the display aspect.
// HEVC (hvc1): the configuration record's SPS (among its VPS and PPS arrays) and those the samples
// repeat take the target beside the movie's fields; another layer's SPS stays.
TEST_F(Mp4EngineTest, ConvertsHevcVideo) {
  HevcSpsFields fields;
  fields.pic_width_in_luma_samples = 1440;
  fields.pic_height_in_luma_samples = 1088;
  fields.conformance_window = HevcSpsFields::Window{0, 0, 0, 4};
  fields.aspect_ratio_idc = 14;
  const Bytes sps = HevcSpsNal(fields);
  const Bytes layer_sps = HevcNal(33, HevcSpsRbsp(fields), 1);
  Mp4Track track;
  track.entry = "hvc1";
  track.configuration_box = "hvcC";
  track.width = 1440;
  track.height = 1080;
  track.pasp = {{4, 3}};
  track.display_width = 1920 * kOne;
  track.configuration = HevcConfigurationRecord({HevcVps(), sps, HevcPps()}, 4);
  track.samples = {LengthPrefixed({HevcAccessUnitDelimiter(), sps, HevcSliceNal(120, 1)}),
                   LengthPrefixed({layer_sps, HevcSliceNal(80, 2)}),
                   LengthPrefixed({sps, HevcSliceNal(90, 3)})};
  const Mp4File built = BuildMp4({track});
  const Mp4Places& places = built.tracks[0];
  const size_t record_offset = hevc::ReadConfigurationRecord(track.configuration).sps.at(0).offset;
  const SpsPlace ours[] = {
      {places.configuration + record_offset, sps.size()},
      {places.samples[0] + 4 + HevcAccessUnitDelimiter().size() + 4, sps.size()},
      {places.samples[2] + 4, sps.size()}};
  const SpsPlace layer{places.samples[1] + 4, layer_sps.size()};
  const auto aspect_at = [](const Bytes& file, const SpsPlace& place) {
    const Bytes nal(file.begin() + static_cast<ptrdiff_t>(place.position),
                    file.begin() + static_cast<ptrdiff_t>(place.position + place.size));
    const std::vector<uint64_t> positions(nal.size(), 0);
    const auto reading = hevc::ReadSps({nal, positions, false});
    return reading ? static_cast<int>(reading->sps.aspect_ratio_idc) : -1;
  };
  const Outcome outcome = Convert(built.bytes, 1);
  ASSERT_EQ(outcome.rc, RC_BACKUP_CREATED);
  for (const SpsPlace& place : ours) {
    EXPECT_EQ(aspect_at(outcome.video, place), 1) << "SPS at " << place.position;
  }
  EXPECT_TRUE(std::equal(layer_sps.begin(), layer_sps.end(),
                         outcome.video.begin() + static_cast<ptrdiff_t>(layer.position)));
  EXPECT_EQ(WordAt(outcome.video, places.pasp), 1u);
  EXPECT_EQ(WordAt(outcome.video, places.pasp + 4), 1u);
  EXPECT_EQ(WordAt(outcome.video, places.display_width), 1440 * kOne);
  ASSERT_TRUE(outcome.backup.has_value());
  const std::vector<uint64_t> listed = ListedPositions(*outcome.backup);
  for (const uint64_t changed : ChangedPositions(built.bytes, outcome.video)) {
    EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), changed))
        << "byte " << changed << " changed without its line";
  }
  ASSERT_EQ(RestoreFile(video_path_).status, RestoreStatus::kRestored);
  EXPECT_EQ(FirstDifference(built.bytes, ReadFile(video_path_)), "equal");
}

TEST_F(Mp4EngineTest, ConvertsMpeg2VideoInAQuickTimeMovie) {
  // 16:9 at 25 Hz, and a sequence extension (MPEG-2).
  const Bytes header = Concat({SequenceHeader(720, 576, 3, 3),
                               {0x00, 0x00, 0x01, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00}});
  Mp4Track track;
  track.entry = "m2v1";
  track.configuration_box = "glbl";
  track.configuration = header;
  track.pasp = {{64, 45}};  // 16:9 over 720 x 576
  track.aperture_width = 1024 * kOne;
  for (size_t i = 0; i < 6; ++i) {
    track.samples.push_back(i % 3 == 0 ? Concat({header, PictureData(150, 1)})
                                       : PictureData(120, static_cast<uint8_t>(i)));
  }
  Mp4Layout layout;
  layout.brand = "qt  ";
  const Mp4File built = BuildMp4({track}, layout);
  const Mp4Places& places = built.tracks[0];
  const Outcome outcome = Convert(built.bytes, 2);
  ASSERT_EQ(outcome.rc, RC_BACKUP_CREATED);
  // Byte 7 of each header: the one in glbl, and those of samples 0 and 3.
  for (const uint64_t at :
       {places.configuration + 7, places.samples[0] + 7, places.samples[3] + 7}) {
    EXPECT_EQ(outcome.video[at], 0x23) << "header at " << at - 7;  // 4:3, 25 Hz
  }
  EXPECT_EQ(WordAt(outcome.video, places.pasp), 16u);  // 4:3 over 720 x 576
  EXPECT_EQ(WordAt(outcome.video, places.pasp + 4), 15u);
  EXPECT_EQ(WordAt(outcome.video, places.clean_aperture), 768 * kOne);
  EXPECT_EQ(WordAt(outcome.video, places.display_width), 720 * kOne);  // the coded width stays
  ASSERT_EQ(RestoreFile(video_path_).status, RestoreStatus::kRestored);
  EXPECT_EQ(FirstDifference(built.bytes, ReadFile(video_path_)), "equal");
}

}  // namespace
}  // namespace quadrel::test
