// quadrelcmd end to end: the real binary, redirected output compared byte for byte, the video,
// its side files and its modification time.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {
namespace {

// Builds the run of masked progress reports for the expected patterns below. The piece goes into a
// regular expression unescaped, which works for "<progress>\r" because it holds no special
// characters; a count of 0 gives an empty string.
std::string Repeat(const std::string& piece, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i)
    out += piece;
  return out;
}

// Adds the pattern for the information line to the shared fixture, whose Copy and dir_ give each
// test its own temporary folder.
class ConsoleTest : public ConsoleRunFixture {
protected:
  // Returns a regular expression, not plain text: bit rate and duration are matched by form alone,
  // while the file size must match exactly. Callers therefore escape the dots in `prefix`, as in
  // "29\\.97fps".
  static std::string InfoLine(const std::string& prefix, const std::string& path) {
    std::string size = std::to_string(std::filesystem::file_size(path));
    // Puts in the thousands commas from the right, so positions still to come are not shifted. For
    // "1251892", i is 4 and then 1, giving "1,251,892"; at three digits i starts at 0 and no
    // leading comma appears. The index is signed because it has to drop below zero to end the
    // loop.
    for (int i = static_cast<int>(size.size()) - 3; i > 0; i -= 3) {
      size.insert(static_cast<size_t>(i), ",");
    }
    return prefix + " [0-9]+\\.[0-9]{2}kbps [0-9]+:[0-9]{2}:[0-9]{2}\\.[0-9]{3} " + size + "\n";
  }
};

TEST_F(ConsoleTest, BannerUsageAndArgumentScan) {
  const std::string usage = kConsoleUsage + "エラー:ファイル名が指定されていません\n\n";
  const std::string empty = dir_.File("empty.mpg");
  WriteFile(empty, {});
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string text;
  };
  // The third case pins the scan's leniency: -x and -L leave no echo and do not stop the run, -rr
  // counts as -r, and the echoes follow the order of the arguments. A missing file ends with 2,
  // while no arguments at all or an empty file end with 1.
  const Case cases[] = {
      {{}, 1, kConsoleBanner + usage},
      {{"-l"}, 2, kConsoleBanner + "-l オプションセット\nファイルが指定されていません\n"},
      {{"-x", "-L", "-o3", "-rr", "nothing-here.mpg"},
       2,
       kConsoleBanner + "-o オプションセット\n-r オプションセット\nファイルが指定されていません\n"},
      // An empty file ends without a message.
      {{"-l", empty}, 1, kConsoleBanner + "-l オプションセット\n"},
      // Arguments after the file are never looked at.
      {{empty, "-l"}, 1, kConsoleBanner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ConsoleOutcome run = RunQuadrelcmdText(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.text, c.text);
  }
}

TEST_F(ConsoleTest, ConvertsDvdProgramStreamAndKeepsItsTime) {
  const std::string path = Copy("dvd_ntsc_43.mpg", "clip.mpg");
  const Bytes before = ReadFile(path);
  const std::vector<uint64_t> headers = FindSequenceHeaders(before);
  // With several headers, a run that converted just the first one would fail the comparison below.
  ASSERT_GT(headers.size(), 2u);

  const ConsoleOutcome run = RunQuadrelcmdText({path});
  EXPECT_EQ(run.exit_code, 0);
  // A pattern is needed because the information line varies, so literal parentheses are escaped.
  // One progress report is expected for each sequence header.
  const std::string expected =
      "^" + kConsoleBanner + "変換元アスペクト:4:3\n変換先アスペクト:16:9\n" +
      InfoLine("MPEG-2 720x480 29\\.97fps", path) + Repeat("<progress>\r", headers.size()) +
      "\n変換済\\(iniファイル作成\\)\n$";
  EXPECT_TRUE(std::regex_search(MaskConsoleProgress(run.text), std::regex(expected)))
      << MaskConsoleProgress(run.text);

  // Only the aspect nibble of each header's byte 7 changed, and each is in the backup file.
  const Bytes after = ReadFile(path);
  ASSERT_EQ(after.size(), before.size());
  // The backup file opens with the first header's former byte 7 in decimal: 0x24 is 36, aspect 2
  // (4:3) in the high nibble and frame rate code 4 in the low one. One line per header follows,
  // with the position of the changed byte, not of the header's start.
  std::string backup = "36\r\n";
  Bytes expected_bytes = before;
  for (uint64_t header : headers) {
    // Aspect 3 (16:9) goes in the high nibble and the frame rate code 4 stays.
    expected_bytes[header + 7] = 0x34;
    backup += std::to_string(header + 7) + "\r\n";
  }
  EXPECT_EQ(FirstDifference(expected_bytes, after), "equal");
  EXPECT_EQ(ReadText(dir_.File("clip.ini")), backup);
  EXPECT_EQ(ModificationTimeNs(path), kOldTime);

  // A second conversion goes back to 4:3 and leaves the backup file as it was.
  const ConsoleOutcome again = RunQuadrelcmdText({path});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.text.find("変換元アスペクト:16:9\n変換先アスペクト:4:3\n"), std::string::npos);
  // The line break straight after the word matters: it rules out the "(iniファイル作成)" ending of the
  // first run, since no new backup file is made this time.
  EXPECT_NE(again.text.find("\n変換済\n"), std::string::npos);
  EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
  EXPECT_EQ(ReadText(dir_.File("clip.ini")), backup);
}

TEST_F(ConsoleTest, TargetChoices) {
  struct Case {
    const char* sample;
    std::vector<std::string> options;
    int exit_code;
    std::string lines;  // after the banner and option echoes, up to the information line
    int new_aspect;     // -1: the video must stay unchanged
  };
  // A target equal to the present aspect ends with 4, whether asked for (-o3 on 16:9) or chosen by
  // default (MPEG-1 already at 12). Numbers outside 0 to 15 do not fit the four-bit field and end
  // with 3; a bare -o is reported as -48, which is what a zero byte minus the character '0' comes
  // to.
  const Case cases[] = {
      {"dvd_pal_169.mpg",
       {"-o3"},
       4,
       "-o オプションセット\n変換元アスペクト:16:9\n変換先アスペクト:16:9\n"
       "変換先アスペクトが指定されていません\n",
       -1},
      {"dvd_pal_169.mpg",
       {"-o2"},
       0,
       "-o オプションセット\n変換元アスペクト:16:9\n変換先アスペクト:4:3\n",
       2},
      {"dvd_ntsc_43.mpg",
       {"-o12"},
       0,
       "-o オプションセット\n変換元アスペクト:4:3\n変換先アスペクト:1.1250\n",
       12},
      {"es_mpeg1.m1v", {}, 0, "変換元アスペクト:4:3(PAL)\n変換先アスペクト:4:3(NTSC)\n", 12},
      {"vcd_ntsc.mpg",
       {},
       4,
       "変換元アスペクト:4:3(NTSC)\n変換先アスペクト:4:3(NTSC)\n"
       "変換先アスペクトが指定されていません\n",
       -1},
      {"vcd_ntsc.mpg",
       {"-o8"},
       0,
       "-o オプションセット\n変換元アスペクト:4:3(NTSC)\n"
       "変換先アスペクト:4:3(PAL)\n",
       8},
      {"es_mpeg2.m2v",
       {"-o3"},
       0,
       "-o オプションセット\n変換元アスペクト:4:3\n"
       "変換先アスペクト:16:9\n",
       3},
      {"dvd_ntsc_43.mpg",
       {"-o16"},
       3,
       "-o オプションセット\n変換元アスペクト:4:3\n"
       "エラー:アスペクト番号が、0～15内にありません\n16が指定されました\n",
       -1},
      {"dvd_ntsc_43.mpg",
       {"-o"},
       3,
       "-o オプションセット\n変換元アスペクト:4:3\n"
       "エラー:アスペクト番号が、0～15内にありません\n-48が指定されました\n",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " " + ::testing::PrintToString(c.options));
    // Every copy has the stem "case", so the backup file is case.ini whatever the sample.
    const std::string path =
        Copy(c.sample, "case" + std::filesystem::path(c.sample).extension().string());
    const Bytes before = ReadFile(path);
    std::vector<std::string> args = c.options;
    args.push_back(path);
    const ConsoleOutcome run = RunQuadrelcmdText(args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    // Only the start is compared here, because a conversion goes on with the information line and
    // progress; refused cases are compared whole further down.
    EXPECT_EQ(run.text.substr(0, kConsoleBanner.size() + c.lines.size()), kConsoleBanner + c.lines);
    const Bytes after = ReadFile(path);
    if (c.new_aspect < 0) {
      EXPECT_EQ(FirstDifference(before, after), "equal");
      EXPECT_FALSE(FileExists(dir_.File("case.ini")));
      EXPECT_EQ(run.text, kConsoleBanner + c.lines);
    } else {
      for (uint64_t header : FindSequenceHeaders(before)) {
        // For -o12 a byte 0x24 must become 0xC4: the high nibble holds the target, and the low
        // nibble, the frame rate code, is checked on the next line.
        EXPECT_EQ(after[header + 7] >> 4, c.new_aspect) << "header at " << header;
        EXPECT_EQ(after[header + 7] & 0x0F, before[header + 7] & 0x0F);
      }
      EXPECT_TRUE(FileExists(dir_.File("case.ini")));
    }
    EXPECT_EQ(ModificationTimeNs(path), kOldTime);
    std::filesystem::remove(path);
    // A backup file left behind would break the check that a refused case creates none. Removing
    // one that does not exist is no error.
    std::filesystem::remove(dir_.File("case.ini"));
  }
}

// Encodes of different aspect codes joined into one stream, converted automatically and with -o:
// every header gets the target, the backup file gives each header whose code differs from the
// first one's its own byte after the position, and --restore gives the original back.
TEST_F(ConsoleTest, MixedAspectStreamsConvertAndRestoreExactly) {
  struct Case {
    const char* sample;
    std::vector<std::string> options;
    std::string lines;  // after the banner, up to the information line
    int target;
  };
  const Case cases[] = {
      {"mixed_pal.m2v", {}, "変換元アスペクト:16:9\n変換先アスペクト:4:3\n", 2},
      {"mixed3_pal.m2v", {}, "変換元アスペクト:4:3\n変換先アスペクト:16:9\n", 3},
      {"mixed_dvd.mpg", {}, "変換元アスペクト:16:9\n変換先アスペクト:4:3\n", 2},
      {"mixed_dvd.mpg",
       {"-o4"},
       "-o オプションセット\n変換元アスペクト:16:9\n変換先アスペクト:2.21:1\n",
       4},
      {"mixed3_pal.m2v",
       {"-o1"},
       "-o オプションセット\n変換元アスペクト:4:3\n変換先アスペクト:1:1\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " " + ::testing::PrintToString(c.options));
    const std::string path =
        Copy(c.sample, "case" + std::filesystem::path(c.sample).extension().string());
    const Bytes before = ReadFile(path);
    const std::vector<uint64_t> headers = FindSequenceHeaders(before);
    ASSERT_GT(headers.size(), 2u);
    // The first header's byte becomes the backup file's first line, and the other headers are
    // measured against it.
    const uint8_t first = before[headers[0] + 7];
    Bytes expected = before;
    std::string backup = std::to_string(first) + "\r\n";
    int own_bytes = 0;
    for (const uint64_t header : headers) {
      const uint8_t former = before[header + 7];
      expected[header + 7] = static_cast<uint8_t>((c.target << 4) | (former & 0x0F));
      // Each header is listed, even one that already has the target aspect and so does not change.
      // If the first byte is 0x33 and a header at 1000 holds 0x23, its line is "1007 35"; a header
      // holding 0x33 there would give just "1007".
      backup += std::to_string(header + 7);
      if (former != first) {
        backup += " " + std::to_string(former);
        ++own_bytes;
      }
      backup += "\r\n";
    }
    // Without a differing header the case would pass without ever testing the lines that carry
    // their own byte.
    ASSERT_GT(own_bytes, 0) << "the sample's headers all carry one code";

    std::vector<std::string> args = c.options;
    args.push_back(path);
    const ConsoleOutcome run = RunQuadrelcmdText(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.text.substr(0, kConsoleBanner.size() + c.lines.size()), kConsoleBanner + c.lines);
    EXPECT_EQ(FirstDifference(expected, ReadFile(path)), "equal");
    EXPECT_EQ(ReadText(dir_.File("case.ini")), backup);

    // Must run before the cleanup, as the restore reads case.ini.
    const ConsoleOutcome restored = RunQuadrelcmdText({"--restore", path});
    EXPECT_EQ(restored.exit_code, 0);
    EXPECT_EQ(restored.text, kConsoleBanner + "復元対象:" + path + "\n復元済\n");
    EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
    EXPECT_EQ(ReadText(dir_.File("case.ini")), backup) << "the backup file is only read";
    std::filesystem::remove(path);
    std::filesystem::remove(dir_.File("case.ini"));
  }
}

TEST_F(ConsoleTest, ListsHeadersWithoutChangingTheVideo) {
  const std::string path = Copy("dvd_ntsc_43.mpg", "clip.mpg");
  const Bytes before = ReadFile(path);
  const std::vector<uint64_t> headers = FindSequenceHeaders(before);
  const ConsoleOutcome run = RunQuadrelcmdText({"-l", path});
  EXPECT_EQ(run.exit_code, 0);
  // Listing still prints the target aspect, although nothing is converted.
  const std::string expected =
      "^" + kConsoleBanner + "-l オプションセット\n変換元アスペクト:4:3\n変換先アスペクト:16:9\n" +
      InfoLine("MPEG-2 720x480 29\\.97fps", path) + Repeat("<progress>\r", headers.size()) +
      "\nリストアップ終了\n$";
  EXPECT_TRUE(std::regex_search(MaskConsoleProgress(run.text), std::regex(expected)))
      << MaskConsoleProgress(run.text);
  EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
  EXPECT_FALSE(FileExists(dir_.File("clip.ini")));
  EXPECT_EQ(ModificationTimeNs(path), kOldTime);

  const std::string list = ReadText(dir_.File("clip.txt"));
  std::string expected_list = path + " sequence header list\r\n";
  for (uint64_t header : headers) {
    char line[80];
    // The position is that of byte 7, in decimal and in hex. The four bytes are the header's bytes
    // 4 to 7: 2d 01 e0 packs the 12-bit sizes 0x2D0 (720) and 0x1E0 (480), and 24 is 4:3 with
    // frame rate code 4.
    std::snprintf(line, sizeof line, "%12llu %08llx 2d 01 e0 24 (-)\r\n",
                  static_cast<unsigned long long>(header + 7),
                  static_cast<unsigned long long>(header + 7));
    expected_list += line;
  }
  EXPECT_EQ(list, expected_list);
}

TEST_F(ConsoleTest, NotMpegAndDamagedStreams) {
  const std::string text_file = dir_.File("notes.mpg");
  WriteText(text_file, "these are not the bytes of a video\n");
  const ConsoleOutcome not_mpeg = RunQuadrelcmdText({text_file});
  EXPECT_EQ(not_mpeg.exit_code, 5);
  EXPECT_EQ(not_mpeg.text, kConsoleBanner + "MPEGではありません\n");

  // A damaged stream: the second pack's start code is overwritten, so the walk meets FF FF FF.
  const std::string damaged = Copy("dvd_ntsc_43.mpg", "damaged.mpg");
  Bytes bytes = ReadFile(damaged);
  const uint64_t damage_at = 2048 * 3;
  // Makes sure that a pack header (00 00 01 BA) really starts at byte 6144, so the damage hits a
  // place where the walk expects a start code.
  ASSERT_EQ(bytes[damage_at + 3], 0xBA);
  for (size_t i = 0; i < 300; ++i)
    bytes[damage_at + i] = 0xFF;
  WriteFile(damaged, bytes);
  // Writing the damaged bytes renewed the modification time, so it is set back for the check after
  // the failed run.
  SetModificationTimeNs(damaged, kOldTime);

  const ConsoleOutcome stopped = RunQuadrelcmdText({damaged});
  EXPECT_EQ(stopped.exit_code, 6);
  EXPECT_NE(stopped.text.find("\nストリームIDが見つかりません(0xff 0xff 0xff)\n"),
            std::string::npos)
      << stopped.text;
  EXPECT_TRUE(stopped.text.ends_with("\nストリームIDが見つかりません\nエラー終了(-4)\n"))
      << stopped.text;
  EXPECT_EQ(ModificationTimeNs(damaged), kOldTime);

  // With the area search the 300 damaged bytes exceed its 256-byte range.
  const ConsoleOutcome searched = RunQuadrelcmdText({"-r", "-o2", damaged});
  EXPECT_EQ(searched.exit_code, 6);
  EXPECT_TRUE(searched.text.ends_with("\nエラー終了(-8)\nエラー終了(-8)\n")) << searched.text;
}

}  // namespace
}  // namespace quadrel::test
