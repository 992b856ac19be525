// quadrelcmd finding a backup file beside the video, end to end: a run cut short is completed by
// the next (lines appended, "変換済(iniファイル追記)"), and a file of that name that is not the
// video's record (that of clip.mpg beside clip.ts, another program's INI file) refuses the
// conversion with a line naming it (exit code 6), while -l goes on as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/support/DiscFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Tools.h"

namespace quadrel::test {
namespace {

class ConsoleExistingBackupTest : public ConsoleRunFixture {
protected:
  std::string IniOf(const std::string& video) const {
    return std::filesystem::path(video).replace_extension(".ini").string();
  }
};

// A 16:9 DVD clip of seven headers: a run to 4:3 cut short after two of them (what a kill or a
// power loss leaves: their lines on record and their bytes changed), then a run to 1:1. The
// backup file ends up as a whole run writes it, FFprobe reads 1:1, and the restore gives the
// original back.
TEST_F(ConsoleExistingBackupTest, ARunCutShortIsCompletedByTheNext) {
  const std::string video = Copy("dvd_pal_169.mpg", "clip.mpg");
  ASSERT_FALSE(video.empty());
  const std::string ini = IniOf(video);
  const Bytes original = ReadFile(video);
  ASSERT_EQ(RunQuadrelcmd({"-o2", video}).exit_code, 0);
  const Bytes whole_video = ReadFile(video);
  const std::string whole_record = ReadText(ini);
  ASSERT_EQ(FindSequenceHeaders(original).size(), 7u);

  // The first line and two position lines, and those two bytes changed.
  size_t end = 0;
  Bytes cut_video = original;
  for (int line = 0; line < 3; ++line) {
    const size_t line_end = whole_record.find('\n', end) + 1;
    if (line > 0) {
      const uint64_t position = std::stoull(whole_record.substr(end, line_end - end));
      cut_video[position] = whole_video[position];
    }
    end = line_end;
  }
  WriteFile(video, cut_video);
  SetModificationTimeNs(video, kOldTime);
  WriteText(ini, whole_record.substr(0, end));

  const ConsoleOutcome run = RunQuadrelcmdText({"-o1", video});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.text.ends_with("\n変換済(iniファイル追記)\n")) << run.text;
  EXPECT_EQ(ReadText(ini), whole_record);
  if (*kFfprobeProgram != '\0') {
    EXPECT_EQ(FfprobeDisplayAspect(video), "5:4");  // 720 x 576 at 1:1
  }
  // Nothing new to record the next time.
  const ConsoleOutcome again = RunQuadrelcmdText({"-o3", video});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_TRUE(again.text.ends_with("\n変換済\n")) << again.text;
  EXPECT_EQ(ReadText(ini), whole_record);

  const ConsoleOutcome restore = RunQuadrelcmdText({"--restore", video});
  EXPECT_EQ(restore.exit_code, 0);
  EXPECT_TRUE(restore.text.ends_with("復元済\n")) << restore.text;
  EXPECT_EQ(FirstDifference(original, ReadFile(video)), "equal");
  EXPECT_EQ(ModificationTimeNs(video), kOldTime);
}

TEST_F(ConsoleExistingBackupTest, AFileThatIsNotTheVideosRecordRefusesTheConversion) {
  const std::string mpg = Copy("dvd_ntsc_43.mpg", "clip.mpg");
  const std::string ts = Copy("ts_mpeg2.ts", "clip.ts");
  ASSERT_FALSE(mpg.empty() || ts.empty());
  const std::string ini = IniOf(ts);
  ASSERT_EQ(RunQuadrelcmd({mpg}).exit_code, 0);
  const std::string mpg_record = ReadText(ini);
  const Bytes ts_original = ReadFile(ts);
  struct Case {
    const char* what;
    std::string record;
    std::string line;
    int code;
  };
  const Case cases[] = {
      {"clip.mpg's record", mpg_record,
       "iniファイルがこのファイルの記録ではないため変換しません:", -16},
      {"another program's INI file", "[Settings]\r\nVolume=3\r\n",
       "iniファイルが復元ファイルの形式ではないため変換しません:", -15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(ini, c.record);
    const ConsoleOutcome run = RunQuadrelcmdText({ts});
    EXPECT_EQ(run.exit_code, 6);
    EXPECT_TRUE(run.text.ends_with("kbps 0:00:01.935 1,251,892\n\n" + c.line + ini +
                                   "\nエラー終了(" + std::to_string(c.code) + ")\n"))
        << run.text;
    EXPECT_EQ(FirstDifference(ts_original, ReadFile(ts)), "equal");
    EXPECT_EQ(ModificationTimeNs(ts), kOldTime);
    EXPECT_EQ(ReadText(ini), c.record);

    // A listing does not look at it.
    const ConsoleOutcome listed = RunQuadrelcmdText({"-l", ts});
    EXPECT_EQ(listed.exit_code, 0);
    EXPECT_TRUE(listed.text.ends_with("\nリストアップ終了\n")) << listed.text;
    EXPECT_EQ(ReadText(ini), c.record);
  }
  // clip.mpg's own record still gives it back.
  WriteText(ini, mpg_record);
  EXPECT_EQ(RunQuadrelcmd({"--restore", mpg}).exit_code, 0);
}

// The same for a DVD-Video folder, each file with its record among the disc's side files.
class ConsoleDvdRecordsTest : public ConsoleRunFixture {
protected:
  void SetUp() override {
    if (DiscPath("two_sets").empty()) {
      GTEST_SKIP() << "authored discs missing; run scripts/make-discs";
    }
  }
};

// A conversion cut short after the first header of the title VOB (its information files not
// reached yet), then run again: the VOB's record takes the rest, the information files get
// records of their own, and the restore gives the disc back.
TEST_F(ConsoleDvdRecordsTest, ARunCutShortIsCompletedByTheNext) {
  const std::string root = dir_.File("ntsc43");
  ASSERT_TRUE(CopyDisc("ntsc43", root, kOldTime));
  const std::string folder = root + "/VIDEO_TS";
  const std::string side = folder + ".quadrel/VTS_01";
  const FolderBytes original = ReadFolder(folder);
  ASSERT_EQ(RunQuadrelcmd({"-o3", root}).exit_code, 0);
  const std::string vob_record = ReadText(side + "/VTS_01_1.VOB.ini");
  ASSERT_GT(std::count(vob_record.begin(), vob_record.end(), '\n'), 2);

  // Only the first position on record, and only its byte changed.
  for (const auto& [name, bytes] : original) {
    WriteFile(folder + "/" + name, bytes);
    SetModificationTimeNs(folder + "/" + name, kOldTime);
  }
  std::filesystem::remove_all(side);
  std::filesystem::create_directories(side);
  const size_t second_line = vob_record.find('\n') + 1;
  const std::string cut = vob_record.substr(0, vob_record.find('\n', second_line) + 1);
  WriteText(side + "/VTS_01_1.VOB.ini", cut);
  Bytes vob = original.at("VTS_01_1.VOB");
  const uint64_t first = std::stoull(cut.substr(second_line));
  vob[first] = static_cast<uint8_t>((vob[first] & 0x0F) | 0x30);
  WriteFile(folder + "/VTS_01_1.VOB", vob);
  SetModificationTimeNs(folder + "/VTS_01_1.VOB", kOldTime);

  const ConsoleOutcome run = RunQuadrelcmdText({"-o3", root});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.text.find("\n変換済(iniファイル追記)\nVTS_01_0.IFO 変換済(iniファイル作成)\n"),
            std::string::npos)
      << run.text;
  EXPECT_EQ(ReadText(side + "/VTS_01_1.VOB.ini"), vob_record);
  EXPECT_EQ(RunQuadrelcmd({"--restore", root}).exit_code, 0);
  EXPECT_TRUE(CompareFolders(original, ReadFolder(folder)).empty());
}

// A record of the second title set that is not its file's: the whole disc is refused before any
// file of it changes, the first title set's included.
TEST_F(ConsoleDvdRecordsTest, ARecordOfAnotherFileRefusesTheDisc) {
  const std::string root = dir_.File("two_sets");
  ASSERT_TRUE(CopyDisc("two_sets", root, kOldTime));
  const std::string folder = root + "/VIDEO_TS";
  const std::string record = folder + ".quadrel/VTS_02/VTS_02_1.VOB.ini";
  std::filesystem::create_directories(folder + ".quadrel/VTS_02");
  WriteText(record, "[a program's own]\r\n");
  const FolderBytes original = ReadFolder(folder);
  const ConsoleOutcome run = RunQuadrelcmdText({root});
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_TRUE(run.text.ends_with(
      "\nVTS_02_1.VOB\niniファイルが復元ファイルの形式ではないため変換しません:" + record +
      "\nエラー終了(-15)\n"))
      << run.text;
  EXPECT_TRUE(CompareFolders(original, ReadFolder(folder)).empty());
  EXPECT_FALSE(std::filesystem::exists(folder + ".quadrel/VTS_01"));
  EXPECT_EQ(ReadText(record), "[a program's own]\r\n");
}

}  // namespace
}  // namespace quadrel::test
