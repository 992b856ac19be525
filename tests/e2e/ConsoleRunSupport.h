// Shared by the console end-to-end tests: running quadrelcmd with its output kept as raw bytes or
// read back as text, progress masked, and copies of the FFmpeg samples with a known old
// modification time.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace quadrel::test {

inline const std::string kConsoleBanner =
    "\n-------------------------------------------------\nQuadrel CUI版 v0.51\n";

// The usage text as --help and a refused option print it: all but its "no file name" line.
inline const std::string kConsoleUsage =
    "コマンドライン >quadrelcmd [-o -l -r] ファイル名(xxx.mpg)\n"
    "オプション説明\n"
    "-l sequence headerのリストアップ\n"
    "-onn 出力アスペクト比の指定(nnはアスペクトの番号)\n"
    "MPEG-1の場合、VideoCD規格は12\n"
    "MPEG-2の場合、4:3が2,16:9が3\n"
    "例) quadrelcmd -o3 mpeg2file.mpg\n"
    "mpeg2file.mpgを16:9に変換します。\n"
    "-r ヘッダー範囲検索をする\n"
    "※範囲長は、256バイト(固定)\n\n"
    "オプションを指定しない場合\n"
    "MPEG1...VCD規格(4:3)へ変換\n"
    "MPEG2...4:3<-->16:9を相互変換\n\n";

// quadrelcmd's exit code and standard output as written; standard error must stay empty.
inline ProcessResult RunQuadrelcmd(const std::vector<std::string>& args,
                                   const std::vector<std::string>& env = {}) {
  ProcessResult result = RunProcess(BinaryPath("quadrelcmd"), args, env);
  EXPECT_EQ(result.errors, "") << "nothing may go to standard error";
  return result;
}

// quadrelcmd's exit code and its output as UTF-8 text, after checking that the output is exactly
// the code page 932 bytes of that text.
struct ConsoleOutcome {
  int exit_code;
  std::string text;
};
inline ConsoleOutcome RunQuadrelcmdText(const std::vector<std::string>& args) {
  const ProcessResult result = RunQuadrelcmd(args);
  const std::string text = FromCp932(result.output);
  EXPECT_EQ(ToCp932(text), result.output) << "output must be the stored CP932 bytes";
  return {result.exit_code, text};
}

// Replaces each progress report ("処理中(N%) time\r", with its header list line under -l) by
// "<progress>\r" after checking its form.
inline std::string MaskConsoleProgress(const std::string& text) {
  static const std::regex progress(
      "処理中\\((100|[1-9]?[0-9])%\\) (経過/残り時間 [0-9]+:[0-9]{2}/約[0-9]+(分|秒))?"
      "( +[ 0-9]{12,} [0-9a-f]{8,} [0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2} \\([-*]\\))?\r");
  return std::regex_replace(text, progress, "<progress>\r");
}

// The same for the video of SPS (H.264, HEVC) in any container: under -l each report carries its
// SPS's list line.
inline std::string MaskSpsProgress(const std::string& text) {
  static const std::regex progress(
      "処理中\\((100|[1-9]?[0-9])%\\) (経過/残り時間 [0-9]+:[0-9]{2}/約[0-9]+(分|秒))?"
      "( +[ 0-9]{12,} [0-9a-f]{8,} +[-0-9]+ [^\r]+)?\r");
  return std::regex_replace(text, progress, "<progress>\r");
}

// `count` masked progress reports, and how many a masked text holds.
inline std::string ProgressReports(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += "<progress>\r";
  }
  return out;
}
inline size_t CountProgressReports(const std::string& masked) {
  size_t reports = 0;
  for (size_t at = masked.find("<progress>\r"); at != std::string::npos;
       at = masked.find("<progress>\r", at + 1)) {
    ++reports;
  }
  return reports;
}

class ConsoleRunFixture : public ::testing::Test {
protected:
  // Copies a sample into the temporary folder, with an old modification time to check against.
  // Empty (after a failure) when the sample is missing.
  std::string Copy(const std::string& sample, const std::string& name) {
    const std::string source = SamplePath(sample);
    if (source.empty()) {
      ADD_FAILURE() << "sample missing: " << sample << "; run scripts/make-samples";
      return {};
    }
    const std::string path = dir_.File(name);
    std::filesystem::remove(path);
    std::filesystem::copy_file(source, path);
    SetModificationTimeNs(path, kOldTime);
    return path;
  }

  static constexpr int64_t kOldTime = 981173045123456789;  // 2001-02-03, with nanoseconds
  TempDir dir_;
};

}  // namespace quadrel::test
