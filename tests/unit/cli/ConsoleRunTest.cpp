// The console run in-process, for outcomes the real binary cannot reach quickly: the open given
// up after its retries, and an engine that cannot open the video.
#include "cli/ConsoleRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/io/platform/LargeFile.h"
#include "tests/support/FaultPlan.h"
#include "tests/support/TestFiles.h"
#include "tests/unit/cli/ConsoleInProcess.h"

namespace quadrel::cli {
namespace {

// Opens fail with the code set by SetFileFaultCode while this is the fault hook.
bool FailEveryOpen(FileOp op) {
  return op == FileOp::kOpen;
}

// The open given up: the given-up line with the attempts made, the reason on the next line,
// then the blank line that always followed it. Only a failure that may clear is retried.
TEST(ConsoleRun, OpenGivenUpWithItsReason) {
  test::TempDir dir;
  const std::string video = dir.File("clip.mpg");
  test::WriteFile(video, {0x00, 0x00, 0x01, 0xBA});
  struct Case {
    const char* what;
    std::string path;
    int injected;  // a code every open fails with; 0: none
    std::string lines;
  };
  const Case cases[] = {
      {"a folder", dir.path().string(), 0, "(1)\n通常のファイルではありません\n"},
      {"held by another program", video, EBUSY, "(1001)\n他のプログラムが使用中です\n"},
      {"out of descriptors", video, EMFILE, "(1001)\n開いているファイルが多すぎます\n"},
      {"no permission", video, EACCES, "(1)\nアクセス権がありません\n"},
      {"read-only medium", video, EROFS, "(1)\n読み取り専用のメディアです\n"},
      {"anything else", video, EIO, "(1)\n" + std::string(std::strerror(EIO)) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.injected != 0) {
      SetFileFaultCode(c.injected);
      SetFileFaultHook(FailEveryOpen);
    }
    const Captured run = RunInProcess({c.path});
    SetFileFaultHook(nullptr);
    SetFileFaultCode(0);
    EXPECT_EQ(run.exit_code, kExitFailed);
    EXPECT_EQ(run.text, kBanner + "何らかの原因で、読み書きができない状態です" + c.lines + "\n");
  }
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

  // The engine works on the file the analysis opened. Its reads of the video: the trailing-zero
  // count, the head, the tail, then the engine's first (its mapping refused, it reads).
  test::FaultPlan plan;
  plan.FailFrom(FileOp::kMap, "clip.mpg");
  plan.Fail(FileOp::kRead, "clip.mpg", 4);
  Captured run;
  {
    test::ScopedFaultPlan scope(plan);
    run = RunInProcess({path});
  }

  EXPECT_EQ(run.exit_code, kExitFailed);
  EXPECT_TRUE(run.text.ends_with("\n\nファイルオープンエラー(R/W)\nエラー終了(-1)\n")) << run.text;
  EXPECT_EQ(test::FirstDifference(before, test::ReadFile(path)), "equal");
  EXPECT_FALSE(test::FileExists(dir.File("clip.ini")));
}

// A DVD program stream, a bare stream and a transport stream converted and listed with the video
// read in blocks of several sizes or through mapped windows of several sizes: the same console
// output (but for the clock's time texts), and the same video, backup file and header list.
TEST(ConsoleRun, OutputDoesNotDependOnHowTheVideoIsRead) {
  struct Way {
    size_t block;
    size_t window;
  };
  const Way ways[] = {
      {1048576, kMapWindowSize}, {1048576, 0}, {4096, 0}, {65536, 4096}, {7, 65536}};
  for (const char* name : {"dvd_ntsc_43.mpg", "es_mpeg2.m2v", "ts_mpeg2.ts"}) {
    const std::string sample = test::SamplePath(name);
    if (sample.empty()) {
      GTEST_SKIP() << "sample missing; run scripts/make-samples";
    }
    struct Result {
      std::string converted, listed;
      test::Bytes video, backup, list;
    };
    std::optional<Result> first;
    for (const Way& way : ways) {
      SCOPED_TRACE(testing::Message()
                   << name << ", block " << way.block << ", window " << way.window);
      test::TempDir dir;
      const std::string path = dir.File(std::string("clip") + std::strrchr(name, '.'));
      std::filesystem::copy_file(sample, path);
      RunOptions read;
      read.read_block_size = way.block;
      read.map_window_size = way.window;
      Result result;
      const Captured converted = RunInProcess({path}, read);
      const Captured listed = RunInProcess({"-l", path}, read);
      ASSERT_EQ(converted.exit_code, kExitSuccess);
      ASSERT_EQ(listed.exit_code, kExitSuccess);
      // The time texts follow the clock; all else must agree.
      static const std::regex time_text("経過/残り時間 [0-9]+:[0-9]{2}/約[0-9]+(分|秒)");
      result.converted = std::regex_replace(converted.text, time_text, "<time>");
      result.listed = std::regex_replace(listed.text, time_text, "<time>");
      result.video = test::ReadFile(path);
      result.backup = test::ReadFile(dir.File("clip.ini"));
      result.list = test::ReadFile(dir.File("clip.txt"));
      // Its first line names the video, in a folder of its own each time.
      const auto line_end = std::find(result.list.begin(), result.list.end(), uint8_t{'\n'});
      result.list.erase(result.list.begin(), line_end);
      if (!first) {
        first = result;
        continue;
      }
      EXPECT_EQ(result.converted, first->converted);
      EXPECT_EQ(result.listed, first->listed);
      EXPECT_EQ(test::FirstDifference(first->video, result.video), "equal");
      EXPECT_TRUE(result.backup == first->backup);
      EXPECT_TRUE(result.list == first->list);
    }
  }
}

TEST(ConsoleRun, HelpAndVersion) {
  // Both follow the locale: UTF-8 under the C locale of the tests.
  const auto [version_exit, version] = RunInProcessRaw({"--version"});
  EXPECT_EQ(version_exit, kExitSuccess);
  EXPECT_EQ(version, "quadrelcmd (Quadrel) 0.51\n");
  const auto [help_exit, help_bytes] = RunInProcessRaw({"-l", "--help"});
  const Captured help{help_exit, test::ConvertText(help_bytes, "UTF-8", "UTF-8")};
  EXPECT_EQ(help.exit_code, kExitSuccess);
  EXPECT_TRUE(help.text.starts_with(kBanner + "コマンドライン >quadrelcmd")) << help.text;
  EXPECT_EQ(help.text.find("エラー:"), std::string::npos);
  EXPECT_NE(help.text.find("6 オープン・解析・変換のエラー、または復元できません\n"),
            std::string::npos);
  // Transport streams always find their step again: -r adds nothing there.
  EXPECT_NE(help.text.find("※TS/M2TSでは-rは不要です"), std::string::npos);
}

// Outcomes of a restore that real files cannot give at will: the video refuses to open for
// writing, or a write fails. The faults are keyed by file, so no other file's operations count.
TEST(ConsoleRun, RestoreFailuresExitWithSix) {
  const std::string sample = test::SamplePath("dvd_ntsc_43.mpg");
  if (sample.empty()) {
    GTEST_SKIP() << "sample missing; run scripts/make-samples";
  }
  struct Case {
    const char* what;
    FileOp op;     // of clip.mpg
    uint64_t nth;  // the one that fails
    std::string outcome;
    bool some_written;
  };
  const Case cases[] = {
      // The reason follows, as under a conversion's open failure.
      {"open", FileOp::kOpen, 1, "ファイルをオープンできません(R/W)\nアクセス権がありません\n",
       false},
      {"write", FileOp::kWrite, 2, "復元に失敗しました\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.File("clip.mpg");
    std::filesystem::copy_file(sample, path);
    const test::Bytes original = test::ReadFile(path);
    ASSERT_EQ(RunInProcess({path}).exit_code, kExitSuccess);
    const test::Bytes converted = test::ReadFile(path);
    test::SetModificationTimeNs(path, 981173045123456789);

    test::FaultPlan plan;
    plan.Fail(c.op, "clip.mpg", c.nth);
    SetFileFaultCode(EACCES);
    Captured run;
    {
      test::ScopedFaultPlan scope(plan);
      run = RunInProcess({"--restore", path});
    }
    SetFileFaultCode(0);

    EXPECT_EQ(run.exit_code, kExitFailed);
    EXPECT_EQ(run.text, kBanner + "復元対象:" + path + "\n" + c.outcome);
    const test::Bytes after = test::ReadFile(path);
    if (c.some_written) {
      // Every position but the failed one has its former byte again.
      const std::vector<uint64_t> headers = test::FindSequenceHeaders(original);
      ASSERT_GT(headers.size(), 2u);
      EXPECT_EQ(after[headers[0] + 7], original[headers[0] + 7]);
      EXPECT_EQ(after[headers[1] + 7], converted[headers[1] + 7]);
      EXPECT_EQ(after[headers[2] + 7], original[headers[2] + 7]);
    } else {
      EXPECT_EQ(test::FirstDifference(converted, after), "equal");
    }
    EXPECT_EQ(test::ModificationTimeNs(path), 981173045123456789);
  }
}

}  // namespace
}  // namespace quadrel::cli
