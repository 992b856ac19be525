// The analysis of MP4 and QuickTime movies built box by box: the kind, the information line (the
// frame rate and bit rate from the samples, the playing time from the movie header), the aspect
// the movie shows where it disagrees with the stream, the automatic target that follows what is
// shown, and why a movie is refused.
#include <gtest/gtest.h>

#include <string>

#include "core/Analysis.h"
#include "tests/support/AvcBuilder.h"
#include "tests/support/Mp4Builder.h"
#include "tests/unit/core/AnalysisTestSupport.h"

namespace quadrel::test {
namespace {

constexpr uint32_t kOne = 65536;  // 1.0 in 16.16

SpsFields Hd(uint8_t aspect_ratio_idc) {
  return HdSpsFields(aspect_ratio_idc);
}

// 1440 x 1080 H.264 whose SPS says `aspect_ratio_idc`: 30 samples of 1000 bytes.
Mp4Track HdTrack(uint8_t aspect_ratio_idc) {
  Mp4Track track;
  track.width = 1440;
  track.height = 1080;
  track.configuration = AvcRecord({SpsNal(Hd(aspect_ratio_idc))});
  for (int i = 0; i < 30; ++i) {
    track.samples.push_back(LengthPrefixed({SliceNal(995, static_cast<uint8_t>(i + 1))}));
  }
  return track;
}

TEST(Mp4Analysis, KindLineAndTarget) {
  struct Case {
    const char* what;
    Mp4Track track;
    Mp4Layout layout;
    const char* kind;
    int32_t target;
    const char* disagreement;  // "stream/container", "" where they agree
    const char* line;
  };
  Mp4Track ntsc = HdTrack(14);  // 30000/1001: 29.97 frames a second
  ntsc.timescale = 30000;
  ntsc.sample_duration = 1001;
  Mp4Track shown_square = HdTrack(14);  // the movie shows 4:3 over a 16:9 stream
  shown_square.pasp = {{1, 1}};
  Mp4Track widened = HdTrack(1);  // the track header alone shows 16:9 over square samples
  widened.display_width = 1920 * kOne;
  Mp4Track agreeing = HdTrack(14);
  agreeing.pasp = {{4, 3}};
  agreeing.display_width = 1920 * kOne;
  Mp4Layout quicktime;
  quicktime.brand = "qt  ";
  Mp4Layout fragmented;
  fragmented.fragmented = true;
  const Case cases[] = {
      // 30 samples of 1000 bytes at 25 a second: 240 kbit/s over 1.2 s.
      {"an MP4", HdTrack(14), {}, "MP4", 1, "", "H.264 1440x1080 25fps 200.00kbps 0:00:01.200 "},
      {"a QuickTime movie", HdTrack(14), quicktime, "MOV", 1, "", "H.264 1440x1080 25fps"},
      {"fragments", HdTrack(14), fragmented, "MP4", 1, "",
       "H.264 1440x1080 25fps 200.00kbps 0:00:01.200 "},
      {"29.97 frames a second", ntsc, {}, "MP4", 1, "", "H.264 1440x1080 29.97fps"},
      {"the pixel-aspect box shows 4:3",
       shown_square,
       {},
       "MP4",
       14,
       "16:9/4:3",
       "H.264 1440x1080"},
      {"the track header shows 16:9", widened, {}, "MP4", 1, "4:3/16:9", "H.264 1440x1080"},
      {"both show the stream's", agreeing, {}, "MP4", 1, "", "H.264 1440x1080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Analysed a = Analyse(BuildMp4({c.track}, c.layout).bytes);
    ASSERT_EQ(a.status, AnalysisStatus::kOk);
    EXPECT_EQ(a.analysis.stream_kind, c.kind);
    EXPECT_EQ(a.analysis.automatic_target, c.target);
    const auto disagreement = ContainerDisagreement(a.analysis);
    EXPECT_EQ(disagreement ? disagreement->stream + "/" + disagreement->container : "",
              c.disagreement);
    EXPECT_TRUE(InformationLine(a.analysis, true).starts_with(c.line))
        << InformationLine(a.analysis, true);
  }
}

// A target that the stream declares already still changes a movie that shows another aspect.
TEST(Mp4Analysis, ATargetChangesNothingOnlyWhereTheMovieShowsItToo) {
  Mp4Track shown_wide = HdTrack(1);
  shown_wide.pasp = {{4, 3}};
  const Analysed a = Analyse(BuildMp4({shown_wide}).bytes);
  ASSERT_EQ(a.status, AnalysisStatus::kOk);
  EXPECT_EQ(a.analysis.current_aspect, 1);
  EXPECT_EQ(a.analysis.automatic_target, 1);  // shown 16:9: to 4:3, the stream's already
  EXPECT_FALSE(TargetChangesNothing(a.analysis, 1));
  EXPECT_FALSE(TargetChangesNothing(a.analysis, 14));
  EXPECT_TRUE(TargetChangesNothing(Analyse(BuildMp4({HdTrack(14)}).bytes).analysis, 14));
  Mp4Track agreeing = HdTrack(14);
  agreeing.pasp = {{4, 3}};
  EXPECT_TRUE(TargetChangesNothing(Analyse(BuildMp4({agreeing}).bytes).analysis, 14));
}

TEST(Mp4Analysis, Refusals) {
  Mp4Track vvc = HdTrack(14);  // H.266: another codec of NAL units, not converted
  vvc.entry = "vvc1";
  vvc.configuration_box = "vvcC";
  Mp4Track encrypted = HdTrack(14);
  encrypted.entry = "encv";
  Mp4Track no_aspect = HdTrack(14);
  SpsFields fields = Hd(14);
  fields.aspect_ratio_idc.reset();
  no_aspect.configuration = AvcRecord({SpsNal(fields)});
  Mp4Track no_sps = HdTrack(14);
  no_sps.configuration = AvcRecord({});
  Bytes damaged = BuildMp4({HdTrack(14)}).bytes;
  const std::string trak = "trak";
  const auto at = std::search(damaged.begin(), damaged.end(), trak.begin(), trak.end()) - 4;
  at[0] = 0x7F;  // a track of 2 GiB
  struct Case {
    const char* what;
    Bytes bytes;
    AnalysisStatus status;
  };
  const Case cases[] = {
      {"VVC", BuildMp4({vvc}).bytes, AnalysisStatus::kNoMpegVideo},
      {"encrypted", BuildMp4({encrypted}).bytes, AnalysisStatus::kScrambled},
      {"an SPS without aspect fields", BuildMp4({no_aspect}).bytes, AnalysisStatus::kNoAspectInfo},
      {"no SPS", BuildMp4({no_sps}).bytes, AnalysisStatus::kNoParameterSet},
      {"a damaged track", damaged, AnalysisStatus::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Analysed a = Analyse(c.bytes);
    EXPECT_EQ(a.status, c.status);
  }
  const Analysed a = Analyse(damaged);
  EXPECT_EQ(a.analysis.other_codec, CodecId::kNone);
  EXPECT_EQ(a.analysis.stream_kind, "MP4");
  EXPECT_EQ(a.analysis.damaged_unit, "trak");
  EXPECT_EQ(a.analysis.damaged_position, static_cast<uint64_t>(at - damaged.begin()));
  EXPECT_EQ(Analyse(BuildMp4({vvc}).bytes).analysis.other_codec, CodecId::kVvc);
}

}  // namespace
}  // namespace quadrel::test
