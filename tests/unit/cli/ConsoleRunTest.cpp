// The console run in-process, for outcomes the real binary cannot reach quickly: the open given
// up after its retries, and an engine that cannot open the video.
#include "cli/ConsoleRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/LargeFile.h"
#include "tests/support/TestFiles.h"

namespace quadrel::cli {
namespace {

struct Captured {
  int exit_code;
  std::string text;  // UTF-8
};

Captured RunInProcess(std::vector<std::string> args) {
  args.insert(args.begin(), "quadrelcmd");
  std::vector<const char*> argv;
  for (const std::string& arg : args)
    argv.push_back(arg.c_str());
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  int exit_code;
  {
    Console console(out, /*terminal=*/false);
    RunOptions options;
    options.open_wait_ms = 0;
    exit_code = RunProgram(static_cast<int>(argv.size()), argv.data(), console, options);
  }
  std::fclose(out);
  const std::string bytes(buffer, size);
  std::free(buffer);
  return {exit_code, test::FromCp932(bytes)};
}

const std::string kBanner =
    "\n-------------------------------------------------\nQuadrel CUI版 v0.51\n";

TEST(ConsoleRun, OpenGivenUpAfterItsRetries) {
  test::TempDir dir;  // a directory exists but never opens for reading and writing
  const Captured run = RunInProcess({dir.path().string()});
  EXPECT_EQ(run.exit_code, kExitFailed);
  EXPECT_EQ(run.text, kBanner + "何らかの原因で、読み書きができない状態です(1001)\n\n");
}

int g_opens = 0;
bool FailFourthOpen(FileOp op) {
  return op == FileOp::kOpen && ++g_opens == 4;
}

TEST(ConsoleRun, EngineOpenFailureIsReportedAndExitsWithSix) {
  const std::string sample = test::SamplePath("dvd_ntsc_43.mpg");
  if (sample.empty()) {
    GTEST_SKIP() << "sample missing; run scripts/make-samples";
  }
  test::TempDir dir;
  const std::string path = dir.File("clip.mpg");
  std::filesystem::copy_file(sample, path);
  const test::Bytes before = test::ReadFile(path);

  // Opens: the analysis, the trailing-zero count, the time, then the engine's.
  g_opens = 0;
  SetFileFaultHook(FailFourthOpen);
  const Captured run = RunInProcess({path});
  SetFileFaultHook(nullptr);

  EXPECT_EQ(run.exit_code, kExitFailed);
  EXPECT_TRUE(run.text.ends_with("\n\nファイルオープンエラー(R/W)\nエラー終了(-1)\n")) << run.text;
  EXPECT_EQ(test::FirstDifference(before, test::ReadFile(path)), "equal");
  EXPECT_FALSE(test::FileExists(dir.File("clip.ini")));
}

TEST(ConsoleRun, HelpAndVersion) {
  const Captured version = RunInProcess({"--version"});
  EXPECT_EQ(version.exit_code, kExitSuccess);
  EXPECT_EQ(version.text, "quadrelcmd (Quadrel) 0.51\n");
  const Captured help = RunInProcess({"-l", "--help"});
  EXPECT_EQ(help.exit_code, kExitSuccess);
  EXPECT_TRUE(help.text.starts_with(kBanner + "コマンドライン >quadrelcmd")) << help.text;
  EXPECT_EQ(help.text.find("エラー:"), std::string::npos);
  EXPECT_NE(help.text.find("6 オープン・解析・変換のエラー\n"), std::string::npos);
}

}  // namespace
}  // namespace quadrel::cli
