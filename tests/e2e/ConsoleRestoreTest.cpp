// quadrelcmd --restore end to end, and the refusal of unknown long options.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {
namespace {

class ConsoleRestoreTest : public ConsoleRunFixture {
protected:
  // The whole output of a restore of `path` that ends in `outcome` (CP932 bytes).
  static std::string RestoreOutput(const std::string& path, const std::string& outcome) {
    return ToCp932(kConsoleBanner + "復元対象:" + path + "\n") + outcome;
  }
};

// "復元済\n" and the other outcome lines as code page 932 bytes.
const std::string kRestoredLine = "\x95\x9c\x8c\xb3\x8d\xcf\n";
const std::string kNoBackupLine =
    "\x95\x9c\x8c\xb3\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9"
    "\x82\xf1\n";
const std::string kInvalidBackupLine =
    "\x95\x9c\x8c\xb3\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\n";
const std::string kNoSuchFileLine =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9"
    "\x82\xf1\n";

TEST_F(ConsoleRestoreTest, ConvertThenRestoreGivesBytesAndTimeBack) {
  struct Case {
    const char* sample;
    const char* name;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"dvd_ntsc_43.mpg", "clip.mpg", {}},   // program stream
      {"es_mpeg2.m2v", "bare.m2v", {}},      // bare video stream
      {"vcd_ntsc.mpg", "vcd.mpg", {"-o8"}},  // MPEG-1 program stream
      // Headers of two codes (16:9, 4:3, 16:9) all set to 1:1: each gets its own code back.
      {"mixed_pal.m2v", "mixed.m2v", {"-o1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string path = Copy(c.sample, c.name);
    ASSERT_FALSE(path.empty());
    const Bytes original = ReadFile(path);
    const std::string backup_path =
        (std::filesystem::path(path).replace_extension(".ini")).string();

    std::vector<std::string> convert = c.options;
    convert.push_back(path);
    ASSERT_EQ(RunQuadrelcmd(convert).exit_code, 0);
    ASSERT_NE(FirstDifference(original, ReadFile(path)), "equal");
    const std::string backup = ReadText(backup_path);

    // Twice: the second restore writes the same bytes again.
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      const ProcessResult run = RunQuadrelcmd({"--restore", path});
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.output, RestoreOutput(path, kRestoredLine));
      EXPECT_EQ(FirstDifference(original, ReadFile(path)), "equal");
      EXPECT_EQ(ModificationTimeNs(path), kOldTime);
      EXPECT_EQ(ReadText(backup_path), backup) << "the backup file is only read";
    }
  }
}

TEST_F(ConsoleRestoreTest, OutcomesAndExitCodes) {
  const std::string video = Copy("dvd_ntsc_43.mpg", "clip.mpg");
  ASSERT_FALSE(video.empty());
  const Bytes before = ReadFile(video);
  const uint64_t first_header = FindSequenceHeaders(before).at(0);
  uint64_t not_a_header = 67625;
  while ((before.at(not_a_header) & 0x0F) == 0x04) {
    ++not_a_header;
  }
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::string> backup;  // contents of clip.ini; none: no backup file
    int exit_code;
    std::string output;  // CP932 bytes
  };
  const Case cases[] = {
      // The first line alone: a conversion that stopped before its first change.
      {"first line only", {"--restore", video}, "36\r\n", 0, RestoreOutput(video, kRestoredLine)},
      {"first line only, other form",
       {"--restore=" + video},
       "36\r\n",
       0,
       RestoreOutput(video, kRestoredLine)},
      {"a line that is no number",
       {"--restore", video},
       ("36\r\n" + std::to_string(first_header + 7) + "\r\nx\r\n"),
       6,
       RestoreOutput(video, kInvalidBackupLine)},
      {"a position at the video's end",
       {"--restore", video},
       ("36\r\n" + std::to_string(first_header + 7) + "\r\n" + std::to_string(before.size()) +
        "\r\n"),
       6,
       RestoreOutput(video, kInvalidBackupLine)},
      // A position line's second number: one blank, a byte 0-255, nothing after it.
      {"an own byte above 255",
       {"--restore", video},
       ("36\r\n" + std::to_string(first_header + 7) + " 256\r\n"),
       6,
       RestoreOutput(video, kInvalidBackupLine)},
      {"an own byte that is no number",
       {"--restore", video},
       ("36\r\n" + std::to_string(first_header + 7) + " x\r\n"),
       6,
       RestoreOutput(video, kInvalidBackupLine)},
      {"two blanks before an own byte",
       {"--restore", video},
       ("36\r\n" + std::to_string(first_header + 7) + "  35\r\n"),
       6,
       RestoreOutput(video, kInvalidBackupLine)},
      {"a blank after an own byte",
       {"--restore", video},
       ("36\r\n" + std::to_string(first_header + 7) + " 35 \r\n"),
       6,
       RestoreOutput(video, kInvalidBackupLine)},
      // As a user found it: a last line cut short ("15", left out) after a line whose position
      // holds no converted aspect byte (its frame-rate bits differ from the first line's 0x24).
      {"a position that is no header's byte 7",
       {"--restore", video},
       ("36\r\n" + std::to_string(first_header + 7) + "\r\n" + std::to_string(not_a_header) +
        "\r\n15"),
       6,
       RestoreOutput(video, kInvalidBackupLine)},
      {"no backup file",
       {"--restore", video},
       std::nullopt,
       6,
       RestoreOutput(video, kNoBackupLine)},
      {"no such video",
       {"--restore", dir_.File("other.mpg")},
       std::nullopt,
       2,
       RestoreOutput(dir_.File("other.mpg"), kNoSuchFileLine)},
      // A restore names its file exactly: no wildcard matching.
      {"a wildcard",
       {"--restore", dir_.File("c*.mpg")},
       "36\r\n",
       2,
       RestoreOutput(dir_.File("c*.mpg"), kNoSuchFileLine)},
      {"no file name",
       {"--restore"},
       std::nullopt,
       2,
       ToCp932(kConsoleBanner + "ファイルが指定されていません\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_.File("clip.ini"));
    if (c.backup) {
      WriteText(dir_.File("clip.ini"), *c.backup);
    }
    const ProcessResult run = RunQuadrelcmd(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(FirstDifference(before, ReadFile(video)), "equal") << "nothing may be written";
    EXPECT_EQ(ModificationTimeNs(video), kOldTime);
  }
}

// A power loss while a conversion appended to its backup file can leave the last line cut short:
// that line's byte was never changed (a byte changes only after its line is on the disk), so the
// restore leaves the line out and gives the original back; the same position on a whole line
// is checked against the video and refused, and nothing is written.
TEST_F(ConsoleRestoreTest, ALastLineCutShortIsLeftOut) {
  const std::string video = Copy("dvd_ntsc_43.mpg", "clip.mpg");
  ASSERT_FALSE(video.empty());
  const Bytes original = ReadFile(video);
  ASSERT_EQ(RunQuadrelcmd({video}).exit_code, 0);
  const Bytes converted = ReadFile(video);
  const std::string backup = ReadText(dir_.File("clip.ini"));

  WriteText(dir_.File("clip.ini"), backup + "15");
  ProcessResult run = RunQuadrelcmd({"--restore", video});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, RestoreOutput(video, kRestoredLine));
  EXPECT_EQ(FirstDifference(original, ReadFile(video)), "equal");
  EXPECT_EQ(ReadText(dir_.File("clip.ini")), backup + "15");

  WriteFile(video, converted);
  WriteText(dir_.File("clip.ini"), backup + "15\r\n");
  run = RunQuadrelcmd({"--restore", video});
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_EQ(run.output, RestoreOutput(video, kInvalidBackupLine));
  EXPECT_EQ(FirstDifference(converted, ReadFile(video)), "equal") << "nothing may be written";
}

TEST_F(ConsoleRestoreTest, AVideoThatWillNotOpenIsReportedWithTheReason) {
  // A folder of the video's name with a backup file beside it: the open fails, and says why.
  const std::string video = dir_.File("clip.mpg");
  std::filesystem::create_directory(video);
  WriteText(dir_.File("clip.ini"), "36\r\n");
  const ProcessResult run = RunQuadrelcmd({"--restore", video});
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_EQ(run.output, RestoreOutput(video, ToCp932("ファイルをオープンできません(R/W)\n"
                                                     "通常のファイルではありません\n")));
}

TEST_F(ConsoleRestoreTest, UnknownLongOptionsAreRefused) {
  const std::string video = Copy("dvd_ntsc_43.mpg", "clip.mpg");
  ASSERT_FALSE(video.empty());
  const Bytes before = ReadFile(video);
  struct Case {
    std::vector<std::string> args;
    std::string output;  // UTF-8
    int exit_code;
  };
  const Case cases[] = {
      {{"--restor", video},
       kConsoleBanner + kConsoleUsage + "エラー:--restor は不明なオプションです\n",
       2},
      {{"-l", "--list", video},
       kConsoleBanner + kConsoleUsage + "エラー:--list は不明なオプションです\n",
       2},
      // Anywhere on the line, as --help is; the first unknown one is named.
      {{video, "--x", "--y"},
       kConsoleBanner + kConsoleUsage + "エラー:--x は不明なオプションです\n",
       2},
      {{"--help=all", video},
       kConsoleBanner + kConsoleUsage + "エラー:--help=all は不明なオプションです\n",
       2},
      {{"--restore", video, "--bogus"},
       kConsoleBanner + kConsoleUsage + "エラー:--bogus は不明なオプションです\n",
       2},
      // "-", "--" and single-dash options keep the scan's rules: skipped when they name nothing.
      {{"-", "--", "-x", "nothing.mpg"}, kConsoleBanner + "ファイルが指定されていません\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProcessResult run = RunQuadrelcmd(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.output, ToCp932(c.output));
    EXPECT_EQ(FirstDifference(before, ReadFile(video)), "equal");
    EXPECT_FALSE(FileExists(dir_.File("clip.ini")));
    EXPECT_FALSE(FileExists(dir_.File("clip.txt")));
  }
}

}  // namespace
}  // namespace quadrel::test
