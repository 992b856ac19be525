// quadrelcmd end to end on MP4 and QuickTime movies made by FFmpeg (the movie box last and first,
// fragments, avc3, the SPS repeated in the samples, a rotated track, QuickTime's own, a movie
// without a pixel-aspect box, one whose stream and container disagree, MPEG-2 video in both),
// judged by independent readers: trace_headers for every SPS or sequence header (the codec's
// aspect), FFprobe for the stream's sample and display aspect and a frame's, MediaInfo for the
// display aspect; the decoded frames stay the same, only the bytes in the backup file differ, and
// the restore gives the file back exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/e2e/MediaReaders.h"
#include "tests/support/JsonReader.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Tools.h"

namespace quadrel::test {
namespace {

// `bytes` with the first box of type `from` given the type `to` (same size: a 'free' box is
// skipped by every reader).
Bytes Retyped(Bytes bytes, const std::string& from, const std::string& to) {
  const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  std::copy(to.begin(), to.end(), at);
  return bytes;
}

class ConsoleMp4 : public ConsoleRunFixture {
protected:
  void SetUp() override {
    if (*kFfmpegProgram == '\0' || *kFfprobeProgram == '\0' || *kMediainfoProgram == '\0' ||
        SamplePath("mp4_hdv_43.mp4").empty()) {
      GTEST_SKIP() << "FFmpeg with libx264 and MediaInfo are needed for the movie samples";
    }
  }
};

TEST_F(ConsoleMp4, ConvertsWhatPlayersReadAndRestoresTheFile) {
  struct Case {
    const char* sample;
    const char* name;
    bool without_pasp;      // the pixel-aspect box made a free box
    std::string lines;      // from the aspects to the information line
    const char* field;      // traced in every header
    int value;              // its value after the conversion
    const char* aspects;    // FFprobe's after: the stream's sample and display, a frame's sample
    const char* mediainfo;  // MediaInfo's display aspect after
  };
  const std::string hdv = "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n";
  const std::string pal = "変換元アスペクト:16:9 SAR 16:11(4)\n変換先アスペクト:4:3 SAR 12:11(2)\n";
  const std::string mpeg2 = "変換元アスペクト:16:9\n変換先アスペクト:4:3\n";
  const Case cases[] = {
      {"mp4_hdv_43.mp4", "clip.mp4", false,
       hdv + "H.264 1440x1080 25fps 11143.27kbps 0:00:01.000 1,393,849\n", "aspect_ratio_idc", 1,
       "1:1 4:3 1:1", "4:3"},
      {"mp4_pal_1611_first.mp4", "clip.mp4", false,
       pal + "H.264 720x576 25fps 3443.54kbps 0:00:01.000 431,365\n", "aspect_ratio_idc", 2,
       "12:11 15:11 12:11", "4:3"},
      // Without the pixel-aspect box FFmpeg takes the track header's display width, in whole
      // pixels: 785 of 785.45.
      {"mp4_pal_1611_first.mp4", "clip.mp4", true,
       pal + "H.264 720x576 25fps 3443.54kbps 0:00:01.000 431,365\n", "aspect_ratio_idc", 2,
       "157:144 785:576 157:144", "4:3"},
      {"mp4_pal_1611_frag.mp4", "clip.m4v", false,
       pal + "H.264 720x576 25fps 3443.54kbps 0:00:01.000 431,746\n", "aspect_ratio_idc", 2,
       "12:11 15:11 12:11", "4:3"},
      {"mp4_ntsc_1011_avc3.mp4", "clip.mp4", false,
       "変換元アスペクト:4:3 SAR 10:11(3)\n変換先アスペクト:16:9 SAR 40:33(5)\n"
       "H.264 720x480 29.97fps 3119.86kbps 0:00:01.001 391,314\n",
       "aspect_ratio_idc", 5, "40:33 20:11 40:33", "16:9"},
      {"mp4_hdv_43_repeat.mp4", "clip.mp4", false,
       hdv + "H.264 1440x1080 25fps 11144.16kbps 0:00:01.000 1,393,960\n", "aspect_ratio_idc", 1,
       "1:1 4:3 1:1", "4:3"},
      {"mp4_hdv_43_rotated.mp4", "clip.mp4", false,
       hdv + "H.264 1440x1080 25fps 11143.27kbps 0:00:01.000 1,393,849\n", "aspect_ratio_idc", 1,
       "1:1 4:3 1:1", "4:3"},
      {"mov_hdv_43.mov", "clip.mov", false,
       hdv + "H.264 1440x1080 25fps 11143.27kbps 0:00:01.000 1,393,868\n", "aspect_ratio_idc", 1,
       "1:1 4:3 1:1", "4:3"},
      // The SPS says 1:1 already; the movie shows 16:9 and gets 4:3.
      {"mp4_hdv_sps11.mp4", "clip.mp4", false,
       "変換元アスペクト:4:3 SAR 1:1(1)\nアスペクトの不一致:SPS 4:3 / コンテナ 16:9\n"
       "変換先アスペクト:4:3 SAR 1:1(1)\n"
       "H.264 1440x1080 25fps 11143.27kbps 0:00:01.000 1,393,849\n",
       "aspect_ratio_idc", 1, "1:1 4:3 1:1", "4:3"},
      // HEVC: its SPS in the configuration record alone (hvc1), and repeated in the samples
      // (hev1).
      {"mp4_hevc_hdv_43.mp4", "clip.mp4", false,
       hdv + "HEVC 1440x1080 25fps 2925.34kbps 0:00:01.000 366,921\n", "aspect_ratio_idc", 1,
       "1:1 4:3 1:1", "4:3"},
      {"mov_hevc_pal_1611.mov", "clip.mov", false,
       pal + "HEVC 720x576 25fps 968.27kbps 0:00:01.000 122,311\n", "aspect_ratio_idc", 2,
       "12:11 15:11 12:11", "4:3"},
      {"mov_mpeg2_169.mov", "clip.mov", false,
       mpeg2 + "MPEG-2 720x576 25fps 5307.71kbps 0:00:01.000 664,393\n", "aspect_ratio_information",
       2, "16:15 4:3 16:15", "4:3"},
      {"mp4_mpeg2_169.mp4", "clip.mp4", false,
       mpeg2 + "MPEG-2 720x576 25fps 5307.71kbps 0:00:01.000 664,414\n", "aspect_ratio_information",
       2, "16:15 4:3 16:15", "4:3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + (c.without_pasp ? " without pasp" : ""));
    const std::string path = Copy(c.sample, c.name);
    if (c.without_pasp) {
      WriteFile(path, Retyped(ReadFile(path), "pasp", "free"));
      SetModificationTimeNs(path, kOldTime);
    }
    const Bytes before = ReadFile(path);
    ASSERT_FALSE(TracedField(path, c.field).empty());
    const std::string frames = FrameHashes(path);
    const std::string aspects = ProbedAspects(path);
    const std::string mediainfo = MediaInfoDisplayAspect(path);
    const std::string base = path.substr(0, path.rfind('.'));

    const ConsoleOutcome run = RunQuadrelcmdText({path});
    EXPECT_EQ(run.exit_code, 0) << run.text;
    const std::string masked = MaskSpsProgress(run.text);
    const size_t reports = CountProgressReports(masked);
    EXPECT_GE(reports, 1u);
    EXPECT_EQ(masked,
              kConsoleBanner + c.lines + ProgressReports(reports) + "\n変換済(iniファイル作成)\n");

    // Every header reads the target, the readers see the new aspect, the frames decode the same,
    // and only the listed bytes differ.
    const std::vector<int> traced = TracedField(path, c.field);
    EXPECT_EQ(traced, std::vector<int>(traced.size(), c.value));
    EXPECT_EQ(ProbedAspects(path), c.aspects);
    EXPECT_EQ(MediaInfoDisplayAspect(path), c.mediainfo);
    EXPECT_EQ(FrameHashes(path), frames);
    std::vector<uint64_t> listed = BackupPositions(ReadText(base + ".ini"));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(UnlistedChange(before, ReadFile(path), listed), "");
    EXPECT_EQ(ModificationTimeNs(path), kOldTime);

    const ConsoleOutcome restored = RunQuadrelcmdText({"--restore", path});
    EXPECT_EQ(restored.exit_code, 0) << restored.text;
    EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
    EXPECT_EQ(ProbedAspects(path), aspects);
    EXPECT_EQ(MediaInfoDisplayAspect(path), mediainfo);
    std::filesystem::remove(base + ".ini");
  }
}

// -l lists every SPS and every field of the movie with its position and value; nothing changes.
TEST_F(ConsoleMp4, ListsTheParameterSetsAndTheMovieFields) {
  const std::string path = Copy("mov_hdv_43.mov", "clip.mov");
  const Bytes before = ReadFile(path);
  const ConsoleOutcome run = RunQuadrelcmdText({"-l", path});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(MaskSpsProgress(run.text),
            kConsoleBanner + "-l オプションセット\n" +
                "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n"
                "H.264 1440x1080 25fps 11143.27kbps 0:00:01.000 1,393,868\n" +
                ProgressReports(1) + "\nリストアップ終了\n");
  std::istringstream lines(ReadText(dir_.File("clip.txt")));
  std::vector<std::string> read;
  for (std::string line; std::getline(lines, line);) {
    read.push_back(line);
  }
  ASSERT_EQ(read.size(), 7u);
  EXPECT_EQ(read[0], path + " sequence parameter set list\r");
  const std::string place = "^ {0,11}[0-9]{1,12} [0-9a-f]{8} ";
  const char* rest[] = {" 14 SAR 4:3\\(14\\)", "tkhd width 1440",      "pasp hSpacing 4",
                        "pasp vSpacing 3",     "tapt clef width 1920", "tapt prof width 1920"};
  for (size_t k = 0; k < std::size(rest); ++k) {
    EXPECT_TRUE(std::regex_match(read[k + 1], std::regex(place + rest[k] + "\r$"))) << read[k + 1];
  }
  EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
  EXPECT_FALSE(FileExists(dir_.File("clip.ini")));
}

// A movie whose box runs past its parent is refused with a line naming it; nothing is created or
// changed.
TEST_F(ConsoleMp4, RefusesADamagedMovie) {
  const std::string path = Copy("mp4_hdv_43.mp4", "clip.mp4");
  Bytes bytes = ReadFile(path);
  const std::string trak = "trak";
  const auto at = std::search(bytes.begin(), bytes.end(), trak.begin(), trak.end()) - 4;
  at[0] = 0x01;  // a track of 16 MiB and more in a movie of 1.3 MiB
  WriteFile(path, bytes);
  const ConsoleOutcome run = RunQuadrelcmdText({path});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.text, kConsoleBanner + "MP4の構造が壊れています(trak 位置" +
                          std::to_string(at - bytes.begin()) + ")\n");
  EXPECT_EQ(FirstDifference(bytes, ReadFile(path)), "equal");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// --info --json names the movie's kind and codec, the stream's aspect and the one the movie shows
// (FFprobe's display aspect, the container's taken first), also where the two disagree.
TEST_F(ConsoleMp4, JsonNamesTheAspectTheMovieShows) {
  struct Case {
    const char* sample;
    const char* name;
    const char* kind;
    const char* codec;
    int aspect;
  };
  const Case cases[] = {
      {"mp4_hdv_43.mp4", "a.mp4", "MP4", "H.264", 14},
      {"mp4_hdv_sps11.mp4", "b.mp4", "MP4", "H.264", 1},
      {"mov_mpeg2_169.mov", "c.mov", "MOV", "MPEG-2", 3},
  };
  std::vector<std::string> args = {"--info", "--json"};
  for (const Case& c : cases) {
    args.push_back(Copy(c.sample, c.name));
  }
  const ProcessResult run = RunQuadrelcmd(args);
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<JsonValue> lines = ParseJsonLines(run.output);
  ASSERT_EQ(lines.size(), std::size(cases) + 1) << run.output;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.sample);
    const JsonValue& file = lines[i];
    EXPECT_EQ(file["kind"].text(), c.kind);
    EXPECT_EQ(file["codec"].text(), c.codec);
    EXPECT_EQ(file["aspect"]["code"].integer(), c.aspect);
    std::string shown = Probed(dir_.File(c.name), "stream=display_aspect_ratio");
    shown.erase(shown.find_last_not_of(',') + 1);  // a field of side data after it, empty
    EXPECT_EQ(file["container_aspect"].text(), shown);
  }
}

}  // namespace
}  // namespace quadrel::test
