#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <string>

#include "app/Settings.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Tools.h"

namespace quadrel::test {
namespace {

// The program itself: the files named on its command line are taken in as if dropped, and with
// QUADREL_SCREENSHOT it draws its window into a PNG file once they are listed and ends.
TEST(Program, ListsTheFilesOfItsCommandLineAndDrawsItsWindow) {
  const std::string program = BinaryPath("quadrel");
  const std::string first = SamplePath("dvd_pal_169.mpg");
  const std::string second = SamplePath("vcd_ntsc.mpg");
  if (!FileExists(program) || first.empty() || second.empty() || *kTimeoutProgram == '\0') {
    GTEST_SKIP() << "needs bin/quadrel, the samples and timeout(1)";
  }
  TempDir dir;
  const std::string settings = dir.File("settings/quadrel.ini");
  const std::string shot = dir.File("shot.png");
  // A message box would wait for ever; the time limit turns that into a failure.
  const ProcessResult result =
      RunProcess(kTimeoutProgram, {"60", program, first, second},
                 {"QT_QPA_PLATFORM=offscreen", "QUADREL_SETTINGS_PATH=" + settings,
                  "QUADREL_SCREENSHOT=" + shot});
  ASSERT_EQ(result.exit_code, 0) << result.errors;

  const QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 850);
  const auto written = app::LoadWindowSettings(settings);
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(written->keep_update_time);
  EXPECT_EQ(written->header_search_limit, 256);
}

}  // namespace
}  // namespace quadrel::test
