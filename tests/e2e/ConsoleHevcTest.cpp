// quadrelcmd end to end on HEVC: the real binary on streams made by FFmpeg with libx265 (bare, TS
// and M2TS; camcorder and BT.601 sample aspects; temporal sub-layers; several SPS each), judged by
// FFmpeg and MediaInfo as tests/e2e/NalSamples.h says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/e2e/NalSamples.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Tools.h"

namespace quadrel::test {
namespace {

class ConsoleHevc : public SpsSampleFixture {
protected:
  void SetUp() override {
    if (*kFfmpegProgram == '\0' || *kFfprobeProgram == '\0' ||
        SamplePath("hevc_hdv_43.265").empty()) {
      GTEST_SKIP() << "FFmpeg with libx265 is needed for the HEVC samples";
    }
  }
};

TEST_F(ConsoleHevc, ConvertsEverySpsAndRestoresTheFile) {
  const SpsSample cases[] = {
      {"hevc_hdv_43.265",
       "clip.265",
       {},
       "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n"
       "HEVC 1440x1080 25fps ?kbps 0:00:00.000 365,919\n",
       1,
       "1:1",
       "1.000"},
      {"hevc_hdv_43.ts",
       "clip.ts",
       {},
       "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n"
       "HEVC 1440x1080 25fps ?kbps 0:00:00.960 380,512\n",
       1,
       "1:1",
       "1.000"},
      {"hevc_hdv_43.m2ts",
       "clip.m2ts",
       {},
       "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n"
       "HEVC 1440x1080 25fps ?kbps 0:00:00.960 393,216\n",
       1,
       "1:1",
       "1.000"},
      {"hevc_1440_11.ts",
       "clip.ts",
       {},
       "変換元アスペクト:4:3 SAR 1:1(1)\n変換先アスペクト:16:9 SAR 4:3(14)\n"
       "HEVC 1440x1080 25fps ?kbps 0:00:00.960 380,512\n",
       14,
       "4:3",
       "1.333"},
      // Two temporal sub-layers: profile_tier_level and the ordering info of each.
      {"hevc_ntsc_1011.265",
       "clip.hevc",
       {},
       "変換元アスペクト:4:3 SAR 10:11(3)\n変換先アスペクト:16:9 SAR 40:33(5)\n"
       "HEVC 720x480 29.97fps ?kbps 0:00:00.000 109,757\n",
       5,
       "40:33",
       "1.212"},
      {"hevc_pal_1611.m2ts",
       "clip.m2ts",
       {},
       "変換元アスペクト:16:9 SAR 16:11(4)\n変換先アスペクト:4:3 SAR 12:11(2)\n"
       "HEVC 720x576 25fps ?kbps 0:00:00.960 135,168\n",
       2,
       "12:11",
       "1.091"},
      // A code chosen by hand.
      {"hevc_hdv_43.265",
       "clip.h265",
       {"-o16"},
       "-o オプションセット\n"
       "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:2.67:1 SAR 2:1(16)\n"
       "HEVC 1440x1080 25fps ?kbps 0:00:00.000 365,919\n",
       16,
       "2:1",
       "2.000"},
  };
  for (const SpsSample& c : cases) {
    ConvertsAndRestores(c);
  }
}

// -l lists every SPS with its field's position and value, and changes nothing.
TEST_F(ConsoleHevc, ListsTheParameterSets) {
  ListsEverySps("hevc_hdv_43.m2ts", "clip.m2ts", "HEVC 1440x1080 25fps ?kbps 0:00:00.960 393,216",
                3);
}

// What cannot be converted says why in one line, naming HEVC; nothing is created or changed.
TEST_F(ConsoleHevc, RefusalsCreateAndChangeNothing) {
  RefusesAndChangesNothing(
      "hevc_noaspect.265", {}, 5,
      "HEVCのシーケンスパラメータセットにアスペクト情報がないため変換できません\n");
  RefusesAndChangesNothing("hevc_pal_1611.m2ts", {"-o17"}, 3,
                           "-o オプションセット\n変換元アスペクト:16:9 SAR 16:11(4)\n"
                           "エラー:アスペクト番号が、0～16内にありません\n17が指定されました\n");
}

}  // namespace
}  // namespace quadrel::test
