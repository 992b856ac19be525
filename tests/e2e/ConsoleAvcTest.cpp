// quadrelcmd end to end on H.264: the real binary on streams made by FFmpeg with libx264, judged
// by FFmpeg as tests/e2e/NalSamples.h says.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/e2e/NalSamples.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Tools.h"

namespace quadrel::test {
namespace {

class ConsoleAvc : public SpsSampleFixture {
protected:
  void SetUp() override {
    if (*kFfmpegProgram == '\0' || *kFfprobeProgram == '\0' ||
        SamplePath("avc_hdv_43.264").empty()) {
      GTEST_SKIP() << "FFmpeg with libx264 is needed for the H.264 samples";
    }
  }
};

TEST_F(ConsoleAvc, ConvertsEverySpsAndRestoresTheFile) {
  const SpsSample cases[] = {
      {"avc_hdv_43.264",
       "clip.264",
       {},
       "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n"
       "H.264 1440x1080 25fps ?kbps 0:00:00.000 1,393,016\n",
       1,
       "1:1",
       nullptr},
      {"avc_hdv_43.ts",
       "clip.ts",
       {},
       "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n"
       "H.264 1440x1080 25fps ?kbps 0:00:00.960 1,430,116\n",
       1,
       "1:1",
       nullptr},
      {"avc_hdv_43.m2ts",
       "clip.m2ts",
       {},
       "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n"
       "H.264 1440x1080 25fps ?kbps 0:00:00.960 1,462,272\n",
       1,
       "1:1",
       nullptr},
      {"avc_ntsc_1011.264",
       "clip.h264",
       {},
       "変換元アスペクト:4:3 SAR 10:11(3)\n変換先アスペクト:16:9 SAR 40:33(5)\n"
       "H.264 720x480 29.97fps ?kbps 0:00:00.000 390,471\n",
       5,
       "40:33",
       nullptr},
      {"avc_pal_1611.ts",
       "clip.ts",
       {},
       "変換元アスペクト:16:9 SAR 16:11(4)\n変換先アスペクト:4:3 SAR 12:11(2)\n"
       "H.264 720x576 25fps ?kbps 0:00:00.960 446,124\n",
       2,
       "12:11",
       nullptr},
      // 16:9 with no table entry near 4:3: chosen by hand.
      {"avc_1080_11.264",
       "clip.264",
       {"-o16"},
       "-o オプションセット\n"
       "変換元アスペクト:16:9 SAR 1:1(1)\n変換先アスペクト:3.56:1 SAR 2:1(16)\n"
       "H.264 1920x1080 25fps ?kbps 0:00:00.000 1,730,463\n",
       16,
       "2:1",
       nullptr},
      // The first program carries H.264: it is the one converted; the MPEG-2 one stays.
      {"ts_h264_mpeg2.ts",
       "clip.ts",
       {},
       "変換元アスペクト:16:9 SAR 16:11(4)\n変換先アスペクト:4:3 SAR 12:11(2)\n"
       "H.264 720x576 25fps ?kbps 0:00:00.960 983,052\n",
       2,
       "12:11",
       nullptr},
  };
  for (const SpsSample& c : cases) {
    ConvertsAndRestores(c);
  }
}

// -l lists every SPS with its field's position and value, and changes nothing.
TEST_F(ConsoleAvc, ListsTheParameterSets) {
  ListsEverySps("avc_hdv_43.ts", "clip.ts", "H.264 1440x1080 25fps ?kbps 0:00:00.960 1,430,116", 3);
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
    RefusesAndChangesNothing(c.sample, c.options, c.exit_code, c.text);
  }
}

}  // namespace
}  // namespace quadrel::test
