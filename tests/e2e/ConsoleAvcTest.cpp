// quadrelcmd end to end on H.264: the real binary on streams made by FFmpeg with libx264, its
// redirected output compared byte for byte, and FFmpeg as the independent reader of the result:
// every SPS (trace_headers) shows the new aspect_ratio_idc, FFprobe the new sample aspect, the
// decoded frames stay the same (framemd5), only the bytes in the backup file differ, and the
// restore gives the file back exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/e2e/MediaReaders.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Tools.h"

namespace quadrel::test {
namespace {

class ConsoleAvc : public ConsoleRunFixture {
protected:
  void SetUp() override {
    if (*kFfmpegProgram == '\0' || *kFfprobeProgram == '\0' ||
        SamplePath("avc_hdv_43.264").empty()) {
      GTEST_SKIP() << "FFmpeg with libx264 is needed for the H.264 samples";
    }
  }
};

TEST_F(ConsoleAvc, ConvertsEverySpsAndRestoresTheFile) {
  struct Case {
    const char* sample;
    const char* name;
    std::vector<std::string> options;
    std::string lines;  // from the aspects to the information line
    int target;
    const char* sample_aspect;  // after the conversion
  };
  const Case cases[] = {
      {"avc_hdv_43.264",
       "clip.264",
       {},
       "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n"
       "H.264 1440x1080 25fps ?kbps 0:00:00.000 1,393,016\n",
       1,
       "1:1"},
      {"avc_hdv_43.ts",
       "clip.ts",
       {},
       "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n"
       "H.264 1440x1080 25fps ?kbps 0:00:00.960 1,430,116\n",
       1,
       "1:1"},
      {"avc_hdv_43.m2ts",
       "clip.m2ts",
       {},
       "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n"
       "H.264 1440x1080 25fps ?kbps 0:00:00.960 1,462,272\n",
       1,
       "1:1"},
      {"avc_ntsc_1011.264",
       "clip.h264",
       {},
       "変換元アスペクト:4:3 SAR 10:11(3)\n変換先アスペクト:16:9 SAR 40:33(5)\n"
       "H.264 720x480 29.97fps ?kbps 0:00:00.000 390,471\n",
       5,
       "40:33"},
      {"avc_pal_1611.ts",
       "clip.ts",
       {},
       "変換元アスペクト:16:9 SAR 16:11(4)\n変換先アスペクト:4:3 SAR 12:11(2)\n"
       "H.264 720x576 25fps ?kbps 0:00:00.960 446,124\n",
       2,
       "12:11"},
      // 16:9 with no table entry near 4:3: chosen by hand.
      {"avc_1080_11.264",
       "clip.264",
       {"-o16"},
       "-o オプションセット\n"
       "変換元アスペクト:16:9 SAR 1:1(1)\n変換先アスペクト:3.56:1 SAR 2:1(16)\n"
       "H.264 1920x1080 25fps ?kbps 0:00:00.000 1,730,463\n",
       16,
       "2:1"},
      // The first program carries H.264: it is the one converted; the MPEG-2 one stays.
      {"ts_h264_mpeg2.ts",
       "clip.ts",
       {},
       "変換元アスペクト:16:9 SAR 16:11(4)\n変換先アスペクト:4:3 SAR 12:11(2)\n"
       "H.264 720x576 25fps ?kbps 0:00:00.960 983,052\n",
       2,
       "12:11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string path = Copy(c.sample, c.name);
    const Bytes before = ReadFile(path);
    const std::vector<int> traced = TracedAspects(path);
    ASSERT_GE(traced.size(), 2u);
    const std::string frames = FrameHashes(path);
    const std::string base = path.substr(0, path.rfind('.'));

    std::vector<std::string> args = c.options;
    args.push_back(path);
    const ConsoleOutcome run = RunQuadrelcmdText(args);
    EXPECT_EQ(run.exit_code, 0) << run.text;
    const std::string backup = ReadText(base + ".ini");
    const std::vector<uint64_t> positions = BackupPositions(backup);
    // One report per SPS; each SPS changes one byte or two.
    const std::string masked = MaskAvcProgress(run.text);
    const size_t reports = CountProgressReports(masked);
    EXPECT_EQ(masked,
              kConsoleBanner + c.lines + ProgressReports(reports) + "\n変換済(iniファイル作成)\n");
    EXPECT_GE(reports, 2u);
    EXPECT_GE(positions.size(), reports);
    EXPECT_LE(positions.size(), 2 * reports);

    // Every SPS reads the target, the frames decode the same, and only the listed bytes differ.
    EXPECT_EQ(TracedAspects(path), std::vector<int>(traced.size(), c.target));
    EXPECT_EQ(ProbedSampleAspect(path), c.sample_aspect);
    EXPECT_EQ(FrameHashes(path), frames);
    const Bytes after = ReadFile(path);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0, k = 0; i < before.size(); ++i) {
      if (before[i] != after[i]) {
        while (k < positions.size() && positions[k] < i) {
          ++k;
        }
        ASSERT_TRUE(k < positions.size() && positions[k] == i) << "byte " << i << " not listed";
      }
    }
    EXPECT_EQ(ModificationTimeNs(path), kOldTime);

    const ConsoleOutcome restored = RunQuadrelcmdText({"--restore", path});
    EXPECT_EQ(restored.exit_code, 0) << restored.text;
    EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
    EXPECT_EQ(ModificationTimeNs(path), kOldTime);
    std::filesystem::remove(base + ".ini");
  }
}

// -l lists every SPS with its field's position and value, and changes nothing.
TEST_F(ConsoleAvc, ListsTheParameterSets) {
  const std::string path = Copy("avc_hdv_43.ts", "clip.ts");
  const Bytes before = ReadFile(path);
  const ConsoleOutcome run = RunQuadrelcmdText({"-l", path});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(MaskAvcProgress(run.text),
            kConsoleBanner + "-l オプションセット\n" +
                "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n"
                "H.264 1440x1080 25fps ?kbps 0:00:00.960 1,430,116\n" +
                ProgressReports(3) + "\nリストアップ終了\n");
  const std::string list = ReadText(dir_.File("clip.txt"));
  static const std::regex line("^ {0,11}[0-9]{1,12} [0-9a-f]{8}  14 SAR 4:3\\(14\\)\r$");
  std::istringstream lines(list);
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(first, path + " sequence parameter set list\r");
  size_t count = 0;
  for (std::string l; std::getline(lines, l); ++count) {
    EXPECT_TRUE(std::regex_match(l, line)) << l;
  }
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
  EXPECT_FALSE(FileExists(dir_.File("clip.ini")));
}

// What cannot be converted says why in one line; nothing is created or changed.
TEST_F(ConsoleAvc, RefusalsCreateAndChangeNothing) {
  struct Case {
    const char* sample;
    std::vector<std::string> options;
    int exit_code;
    std::string text;  // after the banner
  };
  const Case cases[] = {
      {"avc_noaspect.264",
       {},
       5,
       "H.264のシーケンスパラメータセットにアスペクト情報がないため変換できません\n"},
      {"avc_1080_11.264",
       {},
       4,
       "変換元アスペクト:16:9 SAR 1:1(1)\n"
       "自動の変換先がありません(4:3に近いアスペクトがありません)。-oで指定してください\n"},
      {"avc_hdv_43.264",
       {"-o17"},
       3,
       "-o オプションセット\n変換元アスペクト:16:9 SAR 4:3(14)\n"
       "エラー:アスペクト番号が、0～16内にありません\n17が指定されました\n"},
      {"avc_hdv_43.264",
       {"-o14"},
       4,
       "-o オプションセット\n変換元アスペクト:16:9 SAR 4:3(14)\n"
       "変換先アスペクト:16:9 SAR 4:3(14)\n変換先アスペクトが指定されていません\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string path = Copy(c.sample, "clip.264");
    const Bytes before = ReadFile(path);
    std::vector<std::string> args = c.options;
    args.push_back(path);
    const ConsoleOutcome run = RunQuadrelcmdText(args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.text, kConsoleBanner + c.text);
    EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
}

}  // namespace
}  // namespace quadrel::test
