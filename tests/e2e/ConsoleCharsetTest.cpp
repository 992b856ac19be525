// The character set of quadrelcmd's output: code page 932 when redirected unless the user names
// another one (--output-charset, QUADREL_OUTPUT_CHARSET), and --help and --version in the
// locale's set.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {
namespace {

class ConsoleCharsetTest : public ConsoleRunFixture {};

// UTF-8 text of `bytes` written in `charset`, after checking that they convert whole and back.
std::string Decode(const std::string& bytes, const char* charset) {
  const std::string text = ConvertText(bytes, "UTF-8", charset);
  EXPECT_EQ(ConvertText(text, charset, "UTF-8"), bytes) << "not clean " << charset << " bytes";
  return text;
}

TEST_F(ConsoleCharsetTest, ConversionOutputInTheChosenCharset) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> env;
    const char* charset;  // what the output must be written in
  };
  const Case cases[] = {
      {{}, {}, "CP932"},
      {{}, {"QUADREL_OUTPUT_CHARSET="}, "CP932"},  // empty counts as unset
      {{"--output-charset=UTF-8"}, {}, "UTF-8"},
      {{"--output-charset", "UTF-8"}, {}, "UTF-8"},
      {{}, {"QUADREL_OUTPUT_CHARSET=EUC-JP"}, "EUC-JP"},
      // The option wins over the variable, also over one that names no character set.
      {{"--output-charset=UTF-8"}, {"QUADREL_OUTPUT_CHARSET=EUC-JP"}, "UTF-8"},
      {{"--output-charset=EUC-JP"}, {"QUADREL_OUTPUT_CHARSET=NO-SUCH-SET"}, "EUC-JP"},
      {{"--output-charset=cp932"}, {}, "CP932"},
  };
  const std::string original = Copy("dvd_ntsc_43.mpg", "clip.mpg");
  ASSERT_FALSE(original.empty());
  const Bytes before = ReadFile(original);
  const size_t header_count = FindSequenceHeaders(before).size();

  std::string size = std::to_string(before.size());
  for (int i = static_cast<int>(size.size()) - 3; i > 0; i -= 3) {
    size.insert(static_cast<size_t>(i), ",");
  }
  std::string progress;
  for (size_t i = 0; i < header_count; ++i)
    progress += "<progress>\r";
  const std::regex expected(
      "^" + kConsoleBanner +
      "変換元アスペクト:4:3\n変換先アスペクト:16:9\nMPEG-2 720x480 29\\.97fps "
      "[0-9]+\\.[0-9]{2}kbps [0-9]+:[0-9]{2}:[0-9]{2}\\.[0-9]{3} " +
      size + "\n" + progress + "\n変換済\\(iniファイル作成\\)\n$");

  Bytes converted;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options) + " " + ::testing::PrintToString(c.env));
    const std::string path = Copy("dvd_ntsc_43.mpg", "clip.mpg");
    std::filesystem::remove(dir_.File("clip.ini"));
    std::vector<std::string> args = c.options;
    args.push_back(path);
    const ProcessResult run = RunQuadrelcmd(args, c.env);
    EXPECT_EQ(run.exit_code, 0);
    const std::string text = MaskConsoleProgress(Decode(run.output, c.charset));
    EXPECT_TRUE(std::regex_search(text, expected)) << text;

    // The character set changes nothing but the output.
    const Bytes after = ReadFile(path);
    if (converted.empty()) {
      converted = after;
      EXPECT_NE(FirstDifference(before, after), "equal");
    }
    EXPECT_EQ(FirstDifference(converted, after), "equal");
    EXPECT_EQ(ModificationTimeNs(path), kOldTime);
  }
}

TEST_F(ConsoleCharsetTest, HelpAndVersionFollowTheLocale) {
  const std::string help_start = kConsoleBanner + kConsoleUsage + "長いオプション\n--restore ";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* charset;
  };
  const Case cases[] = {
      {{"--help"}, {"LC_ALL=C.UTF-8"}, "UTF-8"},
      {{"--help"}, {"LC_ALL=C"}, "UTF-8"},
      {{"--help"}, {"LC_ALL=POSIX"}, "UTF-8"},
      {{"-l", "nothing.mpg", "--help"}, {"LC_ALL=C.UTF-8"}, "UTF-8"},
      // A character set the user names counts for the help too.
      {{"--help", "--output-charset=CP932"}, {"LC_ALL=C.UTF-8"}, "CP932"},
      {{"--help"}, {"LC_ALL=C.UTF-8", "QUADREL_OUTPUT_CHARSET=EUC-JP"}, "EUC-JP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " " + ::testing::PrintToString(c.env));
    const ProcessResult run = RunQuadrelcmd(c.args, c.env);
    EXPECT_EQ(run.exit_code, 0);
    const std::string text = Decode(run.output, c.charset);
    EXPECT_TRUE(text.starts_with(help_start)) << text;
    EXPECT_TRUE(text.ends_with("6 オープン・解析・変換のエラー、または復元できません\n")) << text;
  }
  for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
    const ProcessResult version = RunQuadrelcmd({"--version"}, {locale});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.output, "quadrelcmd (Quadrel) 0.51\n");
  }
}

TEST_F(ConsoleCharsetTest, AnUnusableCharsetNameDoesNothing) {
  const std::string path = Copy("dvd_ntsc_43.mpg", "clip.mpg");
  ASSERT_FALSE(path.empty());
  const Bytes before = ReadFile(path);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string line;  // the whole output, in code page 932
  };
  const Case cases[] = {
      {{"--output-charset=NO-SUCH-SET", path},
       {},
       "エラー:文字コード NO-SUCH-SET は使用できません(--output-charset)\n"},
      {{path},
       {"QUADREL_OUTPUT_CHARSET=NO-SUCH-SET"},
       "エラー:文字コード NO-SUCH-SET は使用できません(QUADREL_OUTPUT_CHARSET)\n"},
      // The name is the next argument, whatever it is.
      {{"--output-charset", path},
       {},
       "エラー:文字コード " + path + " は使用できません(--output-charset)\n"},
      {{"--output-charset=", path}, {}, "エラー:--output-charset に文字コード名がありません\n"},
      {{path, "--output-charset"}, {}, "エラー:--output-charset に文字コード名がありません\n"},
      // Before the help and before a restore.
      {{"--help", "--output-charset=NO-SUCH-SET"},
       {},
       "エラー:文字コード NO-SUCH-SET は使用できません(--output-charset)\n"},
      {{"--restore", path},
       {"QUADREL_OUTPUT_CHARSET=NO-SUCH-SET"},
       "エラー:文字コード NO-SUCH-SET は使用できません(QUADREL_OUTPUT_CHARSET)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " " + ::testing::PrintToString(c.env));
    const ProcessResult run = RunQuadrelcmd(c.args, c.env);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.output, ToCp932(c.line));
    EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
    EXPECT_FALSE(FileExists(dir_.File("clip.ini")));
    EXPECT_EQ(ModificationTimeNs(path), kOldTime);
  }
}

// The default output is the same code page 932 bytes as before either choice existed.
TEST_F(ConsoleCharsetTest, DefaultRedirectedOutputIsUnchanged) {
  // "\n" 49 hyphens "\n" "Quadrel CUI版 v0.51\n" "-l オプションセット\n"
  // "ファイルが指定されていません\n"
  const std::string expected =
      std::string("\n") + std::string(49, '-') +
      "\nQuadrel CUI\x94\xc5 v0.51\n"
      "-l \x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x83\x5a\x83\x62\x83\x67\n"
      "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8e\x77\x92\xe8\x82\xb3"
      "\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\n";
  for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
    SCOPED_TRACE(locale);
    const ProcessResult run = RunQuadrelcmd({"-l"}, {locale});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.output, expected);
  }
}

}  // namespace
}  // namespace quadrel::test
