// The console end to end on the FFmpeg samples of the codecs of NAL units (H.264, HEVC): the real
// binary converts a copy, its redirected output is compared byte for byte, and independent readers
// judge the result: every SPS (FFmpeg's trace_headers) shows the new aspect_ratio_idc, FFprobe
// and MediaInfo the new sample aspect, the decoded frames stay the same (framemd5), only the bytes
// in the backup file differ, and the restore gives the file back exactly.
#pragma once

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

// One sample converted.
struct SpsSample {
  const char* sample;
  const char* name;  // of the copy converted
  std::vector<std::string> options;
  std::string lines;  // from the aspects to the information line
  int target;
  const char* sample_aspect;  // after the conversion, as FFprobe reads it
  const char* pixel_aspect;   // after the conversion, as MediaInfo reads it; nullptr: not asked
};

class SpsSampleFixture : public ConsoleRunFixture {
protected:
  // Converts a copy of the sample, judges the result, restores it and judges the restore.
  void ConvertsAndRestores(const SpsSample& c) {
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
    const std::string masked = MaskSpsProgress(run.text);
    const size_t reports = CountProgressReports(masked);
    EXPECT_EQ(masked,
              kConsoleBanner + c.lines + ProgressReports(reports) + "\n変換済(iniファイル作成)\n");
    EXPECT_GE(reports, 2u);
    EXPECT_GE(positions.size(), reports);
    EXPECT_LE(positions.size(), 2 * reports);

    // Every SPS reads the target, the frames decode the same, and only the listed bytes differ.
    EXPECT_EQ(TracedAspects(path), std::vector<int>(traced.size(), c.target));
    EXPECT_EQ(ProbedSampleAspect(path), c.sample_aspect);
    if (c.pixel_aspect != nullptr && *kMediainfoProgram != '\0') {
      EXPECT_EQ(MediaInfoPixelAspect(path), c.pixel_aspect);
    }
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

  // -l on a copy of the sample (its first SPS at 14, SAR 4:3, like every other of its `count`):
  // the console's lines to `information` (the information line), one list line per SPS, and
  // nothing changed or created but the list.
  void ListsEverySps(const char* sample, const char* name, const std::string& information,
                     size_t count) {
    const std::string path = Copy(sample, name);
    const Bytes before = ReadFile(path);
    const ConsoleOutcome run = RunQuadrelcmdText({"-l", path});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(MaskSpsProgress(run.text),
              kConsoleBanner + "-l オプションセット\n" +
                  "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n" +
                  information + "\n" + ProgressReports(count) + "\nリストアップ終了\n");
    const std::string base = path.substr(0, path.rfind('.'));
    const std::string list = ReadText(base + ".txt");
    static const std::regex line("^ {0,11}[0-9]{1,12} [0-9a-f]{8}  14 SAR 4:3\\(14\\)\r$");
    std::istringstream lines(list);
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(first, path + " sequence parameter set list\r");
    size_t listed = 0;
    for (std::string l; std::getline(lines, l); ++listed) {
      EXPECT_TRUE(std::regex_match(l, line)) << l;
    }
    EXPECT_EQ(listed, count);
    EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
    EXPECT_FALSE(FileExists(base + ".ini"));
  }

  // What cannot be converted says why; nothing is created or changed.
  void RefusesAndChangesNothing(const char* sample, const std::vector<std::string>& options,
                                int exit_code, const std::string& text) {
    SCOPED_TRACE(sample);
    const std::string path =
        Copy(sample, "clip" + std::filesystem::path(sample).extension().string());
    const Bytes before = ReadFile(path);
    std::vector<std::string> args = options;
    args.push_back(path);
    const ConsoleOutcome run = RunQuadrelcmdText(args);
    EXPECT_EQ(run.exit_code, exit_code);
    EXPECT_EQ(run.text, kConsoleBanner + text);
    EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              1);
    std::filesystem::remove(path);
  }
};

}  // namespace quadrel::test
