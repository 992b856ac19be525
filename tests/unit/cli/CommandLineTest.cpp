#include "cli/CommandLine.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quadrel::cli
