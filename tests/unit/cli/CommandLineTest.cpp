#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quadrel::cli {
namespace {

CommandLine Scan(std::vector<const char*> args, std::set<std::string> existing) {
  args.insert(args.begin(), "quadrelcmd");
  return ScanArguments(static_cast<int>(args.size()), args.data(),
                       [&](const char* path) { return existing.count(path) > 0; });
}

TEST(CommandLine, ScanStopsAtTheFirstExistingEntry) {
  const CommandLine a = Scan({"movie.mpg", "-l"}, {"movie.mpg"});
  EXPECT_TRUE(a.file_found);
  EXPECT_EQ(a.file_name, "movie.mpg");
  EXPECT_FALSE(a.list_mode);
  EXPECT_TRUE(a.echoed.empty());

  const CommandLine b = Scan({"-x", "-L", "nothing", "movie.mpg"}, {"movie.mpg"});
  EXPECT_EQ(b.file_name, "movie.mpg");
  EXPECT_TRUE(b.echoed.empty());

  const CommandLine c = Scan({"-o2", "-o3", "-list", "-rx", "movie.mpg"}, {"movie.mpg"});
  EXPECT_EQ(c.aspect_option, "-o3");
  EXPECT_TRUE(c.list_mode);
  EXPECT_TRUE(c.area_search);
  EXPECT_EQ(c.echoed, (std::vector<char>{'o', 'o', 'l', 'r'}));

  // An existing file named like an option is both.
  const CommandLine d = Scan({"-lfile"}, {"-lfile"});
  EXPECT_TRUE(d.list_mode);
  EXPECT_EQ(d.file_name, "-lfile");

  const CommandLine e = Scan({"-l", "-"}, {});
  EXPECT_FALSE(e.file_found);
  EXPECT_EQ(e.echoed, std::vector<char>{'l'});
}

// After the first file every argument is a file, existing or not, except one that begins with '-'
// and names nothing: an option given too late, which is never applied.
TEST(CommandLine, FilesAfterTheFirstOne) {
  const CommandLine a = Scan({"-l", "nothing", "a.mpg", "-o3", "missing.mpg", "-lfile", "b.mpg"},
                             {"a.mpg", "b.mpg", "-lfile"});
  EXPECT_EQ(a.file_name, "a.mpg");
  EXPECT_EQ(a.files, (std::vector<std::string>{"a.mpg", "missing.mpg", "-lfile", "b.mpg"}));
  EXPECT_EQ(a.late_options, std::vector<std::string>{"-o3"});
  EXPECT_TRUE(a.list_mode);
  EXPECT_TRUE(a.aspect_option.empty());
  EXPECT_EQ(a.echoed, std::vector<char>{'l'});

  const CommandLine b = Scan({"-l", "nothing"}, {});
  EXPECT_TRUE(b.files.empty());
  EXPECT_TRUE(b.late_options.empty());
}

// -i, -R and --json count wherever they stand (as the long options do); files after --restore
// are restored too, those before it are not.
TEST(CommandLine, OptionsTakenAnywhere) {
  std::vector<const char*> argv = {"quadrelcmd", "a.mpg", "-R", "--restore", "b.mpg",
                                   "-i",         "c.mpg", "-l", "--json",    "--restore=d.mpg",
                                   "-Rx"};
  const LongOptions options = ScanLongOptions(static_cast<int>(argv.size()), argv.data());
  EXPECT_TRUE(options.info);
  EXPECT_TRUE(options.recursive);
  EXPECT_TRUE(options.json);
  EXPECT_EQ(options.restore_path, "b.mpg");
  EXPECT_EQ(options.restore_files, (std::vector<std::string>{"b.mpg", "c.mpg", "d.mpg"}));
  EXPECT_EQ(std::vector<std::string>(options.rest.begin() + 1, options.rest.end()),
            (std::vector<std::string>{"a.mpg", "c.mpg", "-l", "-Rx"}));

  // An option taken anywhere is no file name for "--restore" before it.
  std::vector<const char*> walk = {"quadrelcmd", "--restore", "-R", "dir", "other"};
  const LongOptions restore = ScanLongOptions(static_cast<int>(walk.size()), walk.data());
  EXPECT_TRUE(restore.recursive);
  EXPECT_EQ(restore.restore_path, "");
  EXPECT_EQ(restore.restore_files, (std::vector<std::string>{"dir", "other"}));

  std::vector<const char*> plain = {"quadrelcmd", "--info", "--recursive", "clip.mpg"};
  const LongOptions words = ScanLongOptions(static_cast<int>(plain.size()), plain.data());
  EXPECT_TRUE(words.info);
  EXPECT_TRUE(words.recursive);
  EXPECT_FALSE(words.json);
  EXPECT_TRUE(words.restore_files.empty());
}

TEST(CommandLine, AspectNumber) {
  struct Case {
    const char* text;
    int number;
  };
  const Case cases[] = {
      {"-o3", 3},  {"-o7", 7}, {"-o12", 12}, {"-o15", 15}, {"-o16", 16}, {"-o123", 12},
      {"-o", -48}, {"-o0", 0}, {"-oa", 49},  {"-o/", -1},  {"-o1a", 59}, {"-o\xff", -49},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AspectNumber(c.text), c.number) << c.text;
  }
}

TEST(CommandLine, LongOptionsComeOutBeforeTheScan) {
  using Query = LongOptions::Query;
  struct Case {
    std::vector<const char*> args;
    Query query;
    std::optional<std::string> charset;
    std::optional<std::string> restore;
    std::string unknown;
    std::vector<std::string> rest;  // after "quadrelcmd"
  };
  const Case cases[] = {
      {{"-l", "clip.mpg"}, Query::kNone, {}, {}, "", {"-l", "clip.mpg"}},
      {{"-l", "--help", "--version"}, Query::kHelp, {}, {}, "", {"-l"}},
      {{"--version", "--help"}, Query::kVersion, {}, {}, "", {}},
      // Both forms of a value; the last character set and the first restore count.
      {{"--output-charset=UTF-8", "--output-charset", "EUC-JP", "clip.mpg"},
       Query::kNone,
       "EUC-JP",
       {},
       "",
       {"clip.mpg"}},
      {{"--restore", "a.mpg", "--restore=b.mpg"}, Query::kNone, {}, "a.mpg", "", {}},
      // The value is the next argument whatever it looks like.
      {{"--output-charset", "--help"}, Query::kNone, "--help", {}, "", {}},
      {{"--restore", "-l"}, Query::kNone, {}, "-l", "", {}},
      // Nothing after the option: an empty value.
      {{"-o3", "--output-charset"}, Query::kNone, "", {}, "", {"-o3"}},
      {{"--restore"}, Query::kNone, {}, "", "", {}},
      {{"--restore="}, Query::kNone, {}, "", "", {}},
      // Unknown: the first one, with its value; names that only begin like a known one.
      {{"--restor", "clip.mpg", "--x"}, Query::kNone, {}, {}, "--restor", {"clip.mpg"}},
      {{"--output-charsets=UTF-8"}, Query::kNone, {}, {}, "--output-charsets=UTF-8", {}},
      {{"--HELP", "--help"}, Query::kHelp, {}, {}, "--HELP", {}},
      // "-", "--" and single-dash arguments stay with the scan.
      {{"-", "--", "-x", "-output-charset"},
       Query::kNone,
       {},
       {},
       "",
       {"-", "--", "-x", "-output-charset"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::string>(c.args.begin(), c.args.end())));
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "quadrelcmd");
    const LongOptions options = ScanLongOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(options.query, c.query);
    EXPECT_EQ(options.output_charset, c.charset);
    EXPECT_EQ(options.restore_path, c.restore);
    EXPECT_EQ(options.unknown, c.unknown);
    ASSERT_FALSE(options.rest.empty());
    EXPECT_STREQ(options.rest[0], "quadrelcmd");
    EXPECT_EQ(std::vector<std::string>(options.rest.begin() + 1, options.rest.end()), c.rest);
  }
}

}  // namespace
}  // namespace quadrel::cli
