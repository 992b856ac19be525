// Several files in one run, in-process: a failure injected in the middle of a batch, wildcards as
// the Windows program expands them, the file counter on a terminal, and the JSON of a run that
// never reaches a file.
#include "cli/ConsoleBatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/FaultPlan.h"
#include "tests/support/JsonReader.h"
#include "tests/support/TestFiles.h"
#include "tests/unit/cli/ConsoleInProcess.h"

namespace quadrel::cli {
namespace {

std::string WithoutProgress(const std::string& text) {
  static const std::regex progress("処理中\\([0-9]+%\\)[^\r\n]*\r");
  return std::regex_replace(text, progress, "");
}

// One file that cannot be opened stops nothing: the files after it are converted, and the exit
// code is its own, the worst of the run.
TEST(ConsoleBatch, OneFailureNeverStopsTheRest) {
  const std::string sample = test::SamplePath("dvd_ntsc_43.mpg");
  if (sample.empty()) {
    GTEST_SKIP() << "sample missing; run scripts/make-samples";
  }
  test::TempDir dir;
  std::vector<std::string> paths;
  for (const char* name : {"a.mpg", "b.mpg", "c.mpg"}) {
    paths.push_back(dir.File(name));
    std::filesystem::copy_file(sample, paths.back());
  }
  const test::Bytes original = test::ReadFile(sample);
  test::FaultPlan plan;
  plan.FailFrom(FileOp::kOpen, "b.mpg");
  Captured run;
  {
    test::ScopedFaultPlan scope(plan);
    run = RunInProcess(paths);
  }
  EXPECT_EQ(run.exit_code, kExitFailed);
  const std::string converted =
      "変換元アスペクト:4:3\n変換先アスペクト:16:9\n"
      "MPEG-2 720x480 29.97fps 9000.00kbps 0:00:03.472 2,445,312\n\n変換済(iniファイル作成)\n";
  EXPECT_EQ(WithoutProgress(run.text),
            kBanner + "ファイル:" + paths[0] + "\n" + converted + "ファイル:" + paths[1] +
                "\n何らかの原因で、読み書きができない状態です(1)\n" + std::strerror(EIO) +
                "\n\nファイル:" + paths[2] + "\n" + converted +
                "3個のファイルを処理し、0個をスキップしました\n");
  EXPECT_NE(test::FirstDifference(original, test::ReadFile(paths[0])), "equal");
  EXPECT_EQ(test::FirstDifference(original, test::ReadFile(paths[1])), "equal");
  EXPECT_FALSE(test::FileExists(dir.File("b.ini")));
  EXPECT_NE(test::FirstDifference(original, test::ReadFile(paths[2])), "equal");
}

// The Windows program expands wildcards itself; here the same code runs on POSIX names. A pattern
// that matches nothing stays a name, which then names nothing.
TEST(ConsoleBatch, WildcardsStandForTheNamesTheyMatch) {
  test::TempDir dir;
  for (const char* name : {"x2.txt", "x1.txt"}) {
    test::WriteText(dir.File(name), "not a video\n");
  }
  RunOptions expand;
  expand.expand_wildcards = true;
  const Captured run = RunInProcess({dir.File("*.txt"), dir.File("*.none")}, expand);
  EXPECT_EQ(run.exit_code, kExitNotMpeg);
  EXPECT_EQ(run.text, kBanner + "ファイル:" + dir.File("x1.txt") + "\nMPEGではありません\n" +
                          "ファイル:" + dir.File("x2.txt") + "\nMPEGではありません\n" +
                          "ファイル:" + dir.File("*.none") + "\nファイルが見つかりません\n" +
                          "3個のファイルを処理し、0個をスキップしました\n");

  // One pattern for one file is still a batch: the name says which file the block is about.
  const Captured one = RunInProcess({dir.File("*1.txt")}, expand);
  EXPECT_EQ(one.text, kBanner + "ファイル:" + dir.File("x1.txt") +
                          "\nMPEGではありません\n1個のファイルを処理し、0個をスキップしました\n");

  // Where the shell expands, a pattern that reached the program is a name as it always was.
  const Captured kept = RunInProcess({dir.File("*1.txt")});
  EXPECT_EQ(kept.exit_code, kExitFailed);
  EXPECT_EQ(kept.text, kBanner +
                           "何らかの原因で、読み書きができない状態です(1)\n"
                           "ファイルが見つかりません\n\n");
}

// On a terminal each file's block begins with its count; options after a file name are named
// as not used.
TEST(ConsoleBatch, CounterOnATerminalAndLateOptions) {
  test::TempDir dir;
  const std::string a = dir.File("a.txt");
  const std::string b = dir.File("b.txt");
  test::WriteText(a, "text\n");
  test::WriteText(b, "text\n");
  const auto [exit_code, bytes] = RunInProcessRaw({a, "-o3", b, "-l"}, {}, /*terminal=*/true);
  EXPECT_EQ(exit_code, kExitNotMpeg);
  EXPECT_EQ(bytes, kBanner +
                       "-o3 はファイル名の後にあるため使いません\n"
                       "-l はファイル名の後にあるため使いません\n"
                       "(1/2) ファイル:" +
                       a + "\nMPEGではありません\n(2/2) ファイル:" + b +
                       "\nMPEGではありません\n2個のファイルを処理し、0個をスキップしました\n");
  // One file: as it always was, with no counter and nothing on the option after it.
  const auto [one_exit, one] = RunInProcessRaw({a, "-l"}, {}, /*terminal=*/true);
  EXPECT_EQ(one_exit, kExitNotMpeg);
  EXPECT_EQ(one, kBanner + "MPEGではありません\n");
}

// Under --json a run that never reaches a file writes one object that says why, and nothing else.
TEST(ConsoleBatch, JsonOfARunWithoutFiles) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* status;
    const char* message;
  };
  const Case cases[] = {
      {{"--json"}, kExitUsage, "usage", "エラー:ファイル名が指定されていません"},
      {{"--json", "-l", "nothing.mpg"}, kExitNoFile, "no-file", "ファイルが指定されていません"},
      {{"--json", "--frobnicate"},
       kExitNoFile,
       "unknown-option",
       "エラー:--frobnicate は不明なオプションです"},
      {{"--json", "--info", "--restore", "a.mpg"},
       kExitNoFile,
       "conflict",
       "エラー:--info と --restore は一緒に使えません"},
      {{"--json", "--output-charset=NO-SUCH"},
       kExitNoFile,
       "bad-charset",
       "エラー:文字コード NO-SUCH は使用できません(--output-charset)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto [exit_code, bytes] = RunInProcessRaw(c.args);
    EXPECT_EQ(exit_code, c.exit_code);
    const std::vector<test::JsonValue> lines = test::ParseJsonLines(bytes);
    ASSERT_EQ(lines.size(), 1u) << bytes;
    EXPECT_EQ(lines[0]["type"].text(), "error");
    EXPECT_EQ(lines[0]["status"].text(), c.status);
    EXPECT_EQ(lines[0]["exit_code"].integer(), c.exit_code);
    EXPECT_EQ(lines[0]["message"].text(), c.message);
  }
  // Without --json the same refusal in words.
  const Captured conflict = RunInProcess({"--info", "--restore", "a.mpg"});
  EXPECT_EQ(conflict.exit_code, kExitNoFile);
  EXPECT_EQ(conflict.text, kBanner + "エラー:--info と --restore は一緒に使えません\n");
}

}  // namespace
}  // namespace quadrel::cli
