// quadrelcmd in the user's language: every outcome in Japanese and in English under real,
// generated locales (ja_JP.UTF-8, en_US.UTF-8); the Japanese of a Japanese locale the same bytes
// as the default's; the video and its side files the same whatever the language.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TsBuilder.h"

namespace quadrel::test {
namespace {

// The language variables of a run; the empty ones count as unset, whatever the caller's are.
std::vector<std::string> LanguageEnvironment(const std::string& lang,
                                             const std::string& language = "") {
  return {"LC_ALL=", "LC_MESSAGES=", "LC_CTYPE=", "LANGUAGE=" + language, "LANG=" + lang};
}

// Progress lines (one per matched header, Japanese or English, with the header list line under
// -l) become one "<progress>\r"; the information line, the same in both languages, becomes
// "<information>"; the run's folder becomes "<dir>".
std::string Masked(std::string text, const std::string& dir) {
  static const std::regex progress(
      "(処理中\\([0-9]+%\\) (経過/残り時間 [0-9]+:[0-9]{2}/約[0-9]+(分|秒))?"
      "|Processing \\([0-9]+%\\) (Elapsed/remaining [0-9]+:[0-9]{2}/about [0-9]+ (min|s))?)"
      "( +[ 0-9]{12,} [0-9a-f]{8,} [0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2} \\([-*]\\))?"
      "\r");
  static const std::regex information("MPEG-[12] [0-9]+x[0-9]+ [0-9.]+fps [^\n]*\n");
  text = std::regex_replace(text, progress, "<progress>\r");
  text = std::regex_replace(text, std::regex("(<progress>\r)+"), "<progress>\r");
  text = std::regex_replace(text, information, "<information>\n");
  for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at)) {
    text.replace(at, dir.size(), "<dir>");
  }
  return text;
}

// Every file of a folder and its bytes.
using FolderContents = std::map<std::string, Bytes>;
FolderContents ReadFolder(const std::string& dir) {
  FolderContents files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = ReadFile(entry.path().string());
    }
  }
  return files;
}

// "equal", or the first file that differs and where.
std::string FolderDifference(const FolderContents& expected, const FolderContents& actual) {
  for (const auto& [name, bytes] : expected) {
    const auto other = actual.find(name);
    if (other == actual.end()) {
      return name + " is missing";
    }
    if (const std::string difference = FirstDifference(bytes, other->second);
        difference != "equal") {
      return name + ": " + difference;
    }
  }
  return actual.size() == expected.size() ? "equal" : "a file too many";
}

bool LocaleIsGenerated(const char* name) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const bool generated = std::setlocale(LC_ALL, name) != nullptr;
  std::setlocale(LC_ALL, previous.c_str());
  return generated;
}

const std::string kJapaneseBanner = kConsoleBanner;
const std::string kEnglishBanner =
    "\n-------------------------------------------------\nQuadrel console v0.51\n";
const std::string kEnglishUsage =
    "Command line >quadrelcmd [-o -l -r] FILE (xxx.mpg)\n"
    "Options\n"
    "-l list the sequence headers\n"
    "-onn the target aspect ratio (nn is the aspect code)\n"
    "MPEG-1: the VideoCD standard is 12\n"
    "MPEG-2: 4:3 is 2, 16:9 is 3\n"
    "Example: quadrelcmd -o3 mpeg2file.mpg\n"
    "converts mpeg2file.mpg to 16:9.\n"
    "-r search an area for each header\n"
    "* the area is 256 bytes long (fixed)\n\n"
    "Without options\n"
    "MPEG1...converted to VideoCD 4:3\n"
    "MPEG2...4:3 <--> 16:9 either way\n\n";

class ConsoleLanguageTest : public ConsoleRunFixture {
protected:
  void SetUp() override {
    for (const char* locale : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
      if (!LocaleIsGenerated(locale)) {
        GTEST_FAIL() << "the locale " << locale
                     << " is not generated: run scripts/install-deps --test";
      }
    }
  }

  // A fresh folder for one run, with a copy of the sample named `name` in it (none when empty).
  // Every run has the same one: the header list file names the video's path.
  std::string Folder(const std::string& sample, const std::string& name) {
    const std::string folder = dir_.File("run");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    if (!sample.empty()) {
      std::filesystem::copy_file(SamplePath(sample), folder + "/" + name);
    }
    return folder;
  }
};

TEST_F(ConsoleLanguageTest, EveryOutcomeInBothLanguages) {
  struct Case {
    const char* name;
    const char* sample;  // copied into the run's folder as clip.mpg; "" for none
    // Makes what the case needs beside the sample; `folder` is the run's folder.
    std::function<void(const std::string& folder)> prepare;
    std::vector<std::string> args;  // "<dir>" stands for the run's folder
    int exit_code;
    std::string japanese;  // after the banner, masked
    std::string english;
  };
  const auto none = [](const std::string&) {};
  const Case cases[] = {
      {"converted",
       "dvd_ntsc_43.mpg",
       none,
       {"<dir>/clip.mpg"},
       0,
       "変換元アスペクト:4:3\n変換先アスペクト:16:9\n<information>\n<progress>\r\n"
       "変換済(iniファイル作成)\n",
       "Source aspect: 4:3\nTarget aspect: 16:9\n<information>\n<progress>\r\n"
       "Converted (.ini file created)\n"},
      {"listed",
       "dvd_pal_169.mpg",
       none,
       {"-l", "<dir>/clip.mpg"},
       0,
       "-l オプションセット\n変換元アスペクト:16:9\n変換先アスペクト:4:3\n<information>\n"
       "<progress>\r\nリストアップ終了\n",
       "-l option set\nSource aspect: 16:9\nTarget aspect: 4:3\n<information>\n"
       "<progress>\r\nListing finished\n"},
      {"restored",
       "dvd_ntsc_43.mpg",
       [](const std::string& folder) {
         ASSERT_EQ(RunQuadrelcmd({folder + "/clip.mpg"}).exit_code, 0);
       },
       {"--restore", "<dir>/clip.mpg"},
       0,
       "復元対象:<dir>/clip.mpg\n復元済\n",
       "Restoring: <dir>/clip.mpg\nRestored\n"},
      {"no backup file",
       "dvd_ntsc_43.mpg",
       none,
       {"--restore", "<dir>/clip.mpg"},
       6,
       "復元対象:<dir>/clip.mpg\n復元ファイルがありません\n",
       "Restoring: <dir>/clip.mpg\nNo backup file\n"},
      {"invalid backup file",
       "dvd_ntsc_43.mpg",
       [](const std::string& folder) { WriteText(folder + "/clip.ini", "36\r\nx\r\n"); },
       {"--restore", "<dir>/clip.mpg"},
       6,
       "復元対象:<dir>/clip.mpg\n復元ファイルが不正です\n",
       "Restoring: <dir>/clip.mpg\nInvalid backup file\n"},
      {"same aspect",
       "dvd_pal_169.mpg",
       none,
       {"-o3", "<dir>/clip.mpg"},
       4,
       "-o オプションセット\n変換元アスペクト:16:9\n変換先アスペクト:16:9\n"
       "変換先アスペクトが指定されていません\n",
       "-o option set\nSource aspect: 16:9\nTarget aspect: 16:9\n"
       "The target aspect is the source aspect: nothing to do\n"},
      {"aspect out of range",
       "dvd_pal_169.mpg",
       none,
       {"-o16", "<dir>/clip.mpg"},
       3,
       "-o オプションセット\n変換元アスペクト:16:9\n"
       "エラー:アスペクト番号が、0～15内にありません\n16が指定されました\n",
       "-o option set\nSource aspect: 16:9\nError: the aspect code is not within 0-15\n"
       "16 was given\n"},
      {"not MPEG",
       "",
       [](const std::string& folder) { WriteText(folder + "/clip.mpg", "not a video\n"); },
       {"<dir>/clip.mpg"},
       5,
       "MPEGではありません\n",
       "Not MPEG\n"},
      {"video of another kind",
       "",
       [](const std::string& folder) {
         TsBuilder vvc;
         vvc.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x33, 0x100}});
         vvc.Pes(0x100, Concat({{0x00, 0x00, 0x00, 0x01, 0x00, 0xA1}, PictureData(2000)}));
         WriteFile(folder + "/clip.mpg", vvc.bytes());
       },
       {"<dir>/clip.mpg"},
       5,
       "VVCのビデオには対応していません\n",
       "VVC video is not supported\n"},
      {"HEVC without an SPS",
       "",
       [](const std::string& folder) {
         TsBuilder hevc;  // an access unit delimiter, no SPS
         hevc.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x24, 0x100}});
         hevc.Pes(0x100, Concat({{0x00, 0x00, 0x00, 0x01, 0x46, 0x01}, PictureData(2000)}));
         WriteFile(folder + "/clip.mpg", hevc.bytes());
       },
       {"<dir>/clip.mpg"},
       5,
       "HEVCのシーケンスパラメータセットが見つかりません\n",
       "No HEVC sequence parameter set found\n"},
      {"H.264 without aspect",
       "avc_noaspect.264",
       none,
       {"<dir>/clip.mpg"},
       5,
       "H.264のシーケンスパラメータセットにアスペクト情報がないため変換できません\n",
       "The H.264 sequence parameter set declares no aspect, so it cannot be converted\n"},
      {"HEVC without aspect",
       "hevc_noaspect.265",
       none,
       {"<dir>/clip.mpg"},
       5,
       "HEVCのシーケンスパラメータセットにアスペクト情報がないため変換できません\n",
       "The HEVC sequence parameter set declares no aspect, so it cannot be converted\n"},
      {"cannot be opened",
       "",
       [](const std::string& folder) { std::filesystem::create_directory(folder + "/clip.mpg"); },
       {"<dir>/clip.mpg"},
       6,
       "何らかの原因で、読み書きができない状態です(1)\n通常のファイルではありません\n\n",
       "The file cannot be read and written for some reason (1)\nNot a regular file\n\n"},
      {"no file",
       "",
       none,
       {"-l", "<dir>/missing.mpg"},
       2,
       "-l オプションセット\nファイルが指定されていません\n",
       "-l option set\nNo file given\n"},
      {"no arguments",
       "",
       none,
       {},
       1,
       kConsoleUsage + "エラー:ファイル名が指定されていません\n\n",
       kEnglishUsage + "Error: no file name given\n\n"},
      {"unknown option",
       "",
       none,
       {"--frobnicate"},
       2,
       kConsoleUsage + "エラー:--frobnicate は不明なオプションです\n",
       kEnglishUsage + "Error: --frobnicate is an unknown option\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FolderContents files[3];
    std::string texts[3];
    // Japanese by default (the C.UTF-8 locale), under a Japanese locale, and English.
    const std::vector<std::string> environments[3] = {LanguageEnvironment("C.UTF-8"),
                                                      LanguageEnvironment("ja_JP.UTF-8"),
                                                      LanguageEnvironment("en_US.UTF-8")};
    for (int language = 0; language < 3; ++language) {
      const std::string folder = Folder(c.sample, "clip.mpg");
      c.prepare(folder);
      std::vector<std::string> args = c.args;
      for (std::string& arg : args) {
        if (arg.starts_with("<dir>")) {
          arg = folder + arg.substr(5);
        }
      }
      const ProcessResult run = RunQuadrelcmd(args, environments[language]);
      EXPECT_EQ(run.exit_code, c.exit_code) << "language " << language;
      texts[language] = Masked(FromCp932(run.output), folder);
      files[language] = ReadFolder(folder);
    }
    EXPECT_EQ(texts[0], kJapaneseBanner + c.japanese);
    EXPECT_EQ(texts[1], texts[0]) << "a Japanese locale gives the default's bytes";
    EXPECT_EQ(texts[2], kEnglishBanner + c.english);
    // The video and its side files do not depend on the language.
    EXPECT_EQ(FolderDifference(files[0], files[1]), "equal");
    EXPECT_EQ(FolderDifference(files[0], files[2]), "equal");
  }
}

// How the language is told from the environment, as GNU programs tell it; and English whether
// or not the user's own locale is generated (de_DE.UTF-8 is not).
TEST_F(ConsoleLanguageTest, LanguageFollowsTheEnvironment) {
  struct Case {
    std::vector<std::string> env;
    bool english;
  };
  const Case cases[] = {
      {LanguageEnvironment("en_US.UTF-8"), true},
      {LanguageEnvironment("de_DE.UTF-8"), true},
      {LanguageEnvironment("ja_JP.UTF-8", "en"), true},  // LANGUAGE before the locale
      {LanguageEnvironment("en_US.UTF-8", "ja:en"), false},
      {LanguageEnvironment("en_US.UTF-8", "fr:de"), true},
      {{"LC_ALL=", "LANGUAGE=", "LANG=ja_JP.UTF-8", "LC_MESSAGES=en_US.UTF-8"}, true},
      {{"LC_ALL=ja_JP.UTF-8", "LANGUAGE=", "LANG=en_US.UTF-8", "LC_MESSAGES="}, false},
      {LanguageEnvironment("ja_JP.UTF-8"), false},
      {LanguageEnvironment("C"), false},
      {LanguageEnvironment("POSIX"), false},
      {LanguageEnvironment("C.UTF-8", "en"), false},  // LANGUAGE is not read under C
      {LanguageEnvironment(""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env));
    const ProcessResult run = RunQuadrelcmd({"-l"}, c.env);
    EXPECT_EQ(
        FromCp932(run.output),
        (c.english ? kEnglishBanner + "-l option set\nNo file given\n"
                   : kJapaneseBanner + "-l オプションセット\nファイルが指定されていません\n"));
  }
}

// The help, in English wholly (nothing Japanese left in it), in any character set asked for.
TEST_F(ConsoleLanguageTest, EnglishHelpInEveryCharacterSet) {
  for (const char* charset : {"UTF-8", "CP932", "EUC-JP"}) {
    SCOPED_TRACE(charset);
    const ProcessResult run = RunQuadrelcmd({"--help", std::string("--output-charset=") + charset},
                                            LanguageEnvironment("en_US.UTF-8"));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.output.starts_with(kEnglishBanner + kEnglishUsage + "Long options\n"))
        << run.output;
    EXPECT_NE(run.output.find("Exit codes\n"), std::string::npos);
    for (const char byte : run.output) {
      ASSERT_EQ(static_cast<unsigned char>(byte) & 0x80, 0) << "not English:\n" << run.output;
    }
  }
  // Japanese help as before: the locale's character set.
  const ProcessResult japanese = RunQuadrelcmd({"--help"}, LanguageEnvironment("ja_JP.UTF-8"));
  EXPECT_NE(japanese.output.find("長いオプション\n"), std::string::npos);
}

}  // namespace
}  // namespace quadrel::test
