// quadrelcmd on names that can never be opened for reading and writing: the run ends after the
// first attempt with the reason, instead of trying for 50 seconds.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {
namespace {

class ConsoleOpenFailureTest : public ConsoleRunFixture {
protected:
  // The whole output of a run that gives up after one attempt for `reason`.
  static std::string GivenUp(const std::string& reason) {
    return ToCp932(kConsoleBanner + "何らかの原因で、読み書きができない状態です(1)\n" + reason +
                   "\n\n");
  }
};

TEST_F(ConsoleOpenFailureTest, NamesThatNeverOpen) {
  std::filesystem::create_directory(dir_.File("clip.mpg"));
  ASSERT_EQ(::mkfifo(dir_.File("pipe.mpg").c_str(), 0600), 0) << std::strerror(errno);
  std::filesystem::create_symlink(dir_.File("loop_b.mpg"), dir_.File("loop_a.mpg"));
  std::filesystem::create_symlink(dir_.File("loop_a.mpg"), dir_.File("loop_b.mpg"));
  std::filesystem::create_symlink(dir_.File("gone.mpg"), dir_.File("dangling.mpg"));
  struct Case {
    std::string name;  // the argument, in the temporary folder
    std::string reason;
  };
  const Case cases[] = {
      {"clip.mpg", "通常のファイルではありません"},
      {"pipe.mpg", "通常のファイルではありません"},
      {"loop_a.mpg", "シンボリックリンクの階層が多すぎます"},
      // Names the scan takes for a file that is not there: a link to nothing, and a wildcard
      // pattern that matches something.
      {"dangling.mpg", "ファイルが見つかりません"},
      {"cl*.mpg", "ファイルが見つかりません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult run = RunQuadrelcmd({dir_.File(c.name)});
    EXPECT_EQ(run.exit_code, 6);
    EXPECT_EQ(run.output, GivenUp(c.reason));
  }
  EXPECT_FALSE(FileExists(dir_.File("clip.ini")));
  EXPECT_FALSE(FileExists(dir_.File("pipe.ini")));
}

// A video on a medium that cannot be written: a tmpfs made read-only after the video was put on
// it. Mounting needs root, which the CI has.
TEST_F(ConsoleOpenFailureTest, ReadOnlyMedium) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a read-only medium needs a tmpfs mount, which needs root";
  }
  const std::string sample = SamplePath("es_mpeg2.m2v");
  ASSERT_FALSE(sample.empty()) << "run scripts/make-samples";
  const std::string medium = dir_.File("medium");
  std::filesystem::create_directory(medium);
  if (::mount("tmpfs", medium.c_str(), "tmpfs", 0, "size=4m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
  }
  const std::string video = medium + "/clip.m2v";
  std::filesystem::copy_file(sample, video);
  ProcessResult run;
  const bool read_only =
      ::mount("tmpfs", medium.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=4m") == 0;
  const std::string why = read_only ? std::string() : std::strerror(errno);
  if (read_only) {
    run = RunQuadrelcmd({video});
  }
  const Bytes after = ReadFile(video);
  ::umount(medium.c_str());
  if (!read_only) {
    GTEST_SKIP() << "cannot make the tmpfs read-only (" << why << ")";
  }
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_EQ(run.output, GivenUp("読み取り専用のメディアです"));
  EXPECT_EQ(FirstDifference(ReadFile(sample), after), "equal");
}

}  // namespace
}  // namespace quadrel::test
