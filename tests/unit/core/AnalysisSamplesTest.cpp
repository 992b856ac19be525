// The analysis of real files made by FFmpeg, against what the encoder was asked for and against
// what ffprobe reads from the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "core/Analysis.h"
#include "core/mpeg/CodeTables.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Tools.h"

namespace quadrel {
namespace {

struct Sample {
  const char* file;
  int32_t mpeg_version;
  int32_t width, height;
  const char* frame_rate;    // name in the frame-rate table
  const char* ffprobe_rate;  // r_frame_rate as ffprobe writes it
  uint8_t aspect;            // what -aspect 4:3 / 16:9 asks for
  const char* stream_kind;
  int32_t automatic_target;
  double min_seconds, max_seconds;  // clock span of the packs (3 s clips, plus the mux delay)
};

const Sample kSamples[] = {
    {"dvd_ntsc_43.mpg", 2, 720, 480, "29.97", "30000/1001", 2, "PS", 3, 2.5, 4.0},
    {"dvd_pal_169.mpg", 2, 720, 576, "25", "25/1", 3, "PS", 2, 2.5, 4.0},
    {"vcd_ntsc.mpg", 1, 352, 240, "29.97", "30000/1001", 12, "PS", 12, 2.5, 4.0},
    {"es_mpeg2.m2v", 2, 720, 480, "29.97", "30000/1001", 2, "ES", 3, 0.0, 0.0},
    {"es_mpeg1.m1v", 1, 352, 288, "25", "25/1", 8, "ES", 12, 0.0, 0.0},
    // Transport streams: 2 s clips (1 s for the 1440x1080 one), timed by their first and last
    // PCR. The version is told by the sequence extension, not by the stream type.
    {"ts_mpeg2.ts", 2, 720, 480, "29.97", "30000/1001", 2, "TS", 3, 1.8, 2.2},
    {"ts_mpeg1.ts", 1, 352, 288, "25", "25/1", 8, "TS", 12, 1.8, 2.2},
    {"m2ts_mpeg2.m2ts", 2, 720, 576, "25", "25/1", 3, "M2TS", 2, 1.8, 2.2},
    {"m2ts_mpeg1.m2ts", 1, 352, 240, "29.97", "30000/1001", 12, "M2TS", 12, 1.8, 2.2},
    {"hdv_1440.m2t", 2, 1440, 1080, "25", "25/1", 3, "TS", 2, 0.8, 1.2},
    {"ts_two_programs.ts", 2, 720, 480, "29.97", "30000/1001", 2, "TS", 3, 1.8, 2.2},
};

// Names the sample in test listings instead of dumping its bytes.
void PrintTo(const Sample& sample, std::ostream* out) {
  *out << sample.file;
}

class AnalysisSamples : public ::testing::TestWithParam<Sample> {};

TEST_P(AnalysisSamples, MatchesWhatTheEncoderWasAskedFor) {
  const Sample& s = GetParam();
  const std::string path = test::SamplePath(s.file);
  if (path.empty() || *test::kFfprobeProgram == '\0') {
    GTEST_SKIP() << s.file << " or ffprobe is missing (scripts/make-samples makes the file)";
  }
  auto file = File::Open(path, AccessMode::kReadWrite);
  ASSERT_TRUE(file);
  FileAnalysis analysis;
  const AnalysisStatus status = AnalyzeFile(*file, analysis);
  file->Close();
  ASSERT_EQ(status, AnalysisStatus::kOk);

  const VideoDescription& video = analysis.video;
  EXPECT_EQ(analysis.mpeg_version, s.mpeg_version);
  EXPECT_EQ(video.width, static_cast<uint32_t>(s.width));
  EXPECT_EQ(video.height, static_cast<uint32_t>(s.height));
  EXPECT_EQ(video.frame_rate, s.frame_rate);
  EXPECT_EQ(analysis.current_aspect, s.aspect);
  EXPECT_EQ(analysis.stream_kind, s.stream_kind);
  EXPECT_EQ(analysis.automatic_target, s.automatic_target);
  EXPECT_GE(analysis.probe.info.scr_duration, s.min_seconds);
  EXPECT_LE(analysis.probe.info.scr_duration, s.max_seconds);
  EXPECT_GT(video.bit_rate.value_or(0), 0u);
  // The tail ends where the data ends, before any zero padding.
  EXPECT_EQ(analysis.tail_offset + analysis.tail_length,
            static_cast<int64_t>(analysis.file_size - analysis.trailing_zeros));

  // The line a console run shows: version, size, rate, bit rate, playing time, file size.
  const std::string line = InformationLine(analysis, true);
  const std::string start = "MPEG-" + std::to_string(s.mpeg_version) + " " +
                            std::to_string(s.width) + "x" + std::to_string(s.height) + " " +
                            s.frame_rate + "fps ";
  EXPECT_EQ(line.rfind(start, 0), 0u) << line;
  const std::string time = FormatPlayingTime(analysis.probe.info.scr_duration).value_or("?");
  if (s.max_seconds == 0.0) {
    EXPECT_EQ(time, "0:00:00.000");
  }
  const std::string end =
      "kbps " + time + " " + FormatWithThousands(static_cast<int64_t>(analysis.file_size));
  EXPECT_EQ(line.substr(line.size() - std::min(end.size(), line.size())), end) << line;

  // ffprobe, an independent reader, sees the same picture size and frame rate.
  const test::ProcessResult probe =
      test::RunProcess(test::kFfprobeProgram, {"-v", "error", "-select_streams", "v:0",
                                               "-show_entries", "stream=width,height,r_frame_rate",
                                               "-of", "default=noprint_wrappers=1", path});
  ASSERT_EQ(probe.exit_code, 0) << probe.errors;
  EXPECT_NE(probe.output.find("width=" + std::to_string(s.width) + "\n"), std::string::npos)
      << probe.output;
  EXPECT_NE(probe.output.find("height=" + std::to_string(s.height) + "\n"), std::string::npos)
      << probe.output;
  EXPECT_NE(probe.output.find("r_frame_rate=" + std::string(s.ffprobe_rate) + "\n"),
            std::string::npos)
      << probe.output;
}

INSTANTIATE_TEST_SUITE_P(Samples, AnalysisSamples, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& sample) {
                           std::string name = sample.param.file;
                           for (char& c : name) {
                             if (c == '.')
                               c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace quadrel
