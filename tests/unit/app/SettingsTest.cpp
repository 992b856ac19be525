/*
 * Checks the reading and writing of INI text and the window settings kept in such a file. An
 * IniFile is filled by Parse, answers ReadInteger with the value or the caller's default, and
 * takes changes through WriteInteger until Text gives the whole back. The window settings are
 * tested on real files in a temporary folder, where a file that cannot be loaded is told apart
 * from one that merely lacks keys.
 */
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestFiles.h"

namespace quadrel::app {
namespace {

TEST(IniFile, ReadsDecimalIntegersAndFallsBackOtherwise) {
  struct Case {
    const char* value_line;
    int32_t expected;
  };
  // A value is read only if all of it is one decimal number that fits 32 bits, with at most one
  // sign and blanks around it. 2147483648 is one too large and gives the default, not the nearest
  // value. The lowest number is written as a subtraction because 2147483648 does not fit an int,
  // and the minus sign is applied only afterwards.
  const Case cases[] = {
      {"Top=12", 12},
      {"Top = -7 ", -7},
      {"top=+5", 5},
      {"TOP\t=\t3", 3},
      {"Top=", 99},
      {"Top=abc", 99},
      {"Top=12abc", 99},
      {"Top=0x10", 99},
      {"Top=1.5", 99},
      {"Top=+-1", 99},
      {"Top=2147483647", 2147483647},
      {"Top=2147483648", 99},
      {"Top=-2147483648", -2147483647 - 1},
      {"Tops=1", 99},
      {"Top", 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value_line);
    IniFile ini;
    // The section is written "[Position]" but asked for as "position", so each row also checks
    // that letter case does not count in section names.
    ini.Parse(std::string("[Position]\r\n") + c.value_line + "\r\n[other]\r\nLeft=4\r\n");
    EXPECT_EQ(ini.ReadInteger("position", "Top", 99), c.expected);
  }
}

TEST(IniFile, KeysBelongToTheirOwnSection) {
  IniFile ini;
  // Blanks inside the brackets are ignored, which makes "[ position ]" the first position section.
  // It holds no Top, and the Top=4 of the second is not looked up, so the default comes back.
  ini.Parse("Top=1\n[setting]\nTop=2\n[ position ]\nLeft=3\n[position]\nTop=4\n");
  // A key before any section belongs to none; the first matching section is the one read.
  EXPECT_EQ(ini.ReadInteger("position", "Top", -1), -1);
  EXPECT_EQ(ini.ReadInteger("position", "Left", -1), 3);
  EXPECT_EQ(ini.ReadInteger("setting", "Top", -1), 2);
  EXPECT_EQ(ini.ReadInteger("missing", "Top", -1), -1);
}

TEST(IniFile, WritesInPlaceAndAppendsWhatIsMissing) {
  IniFile ini;
  ini.Parse(
      "; kept as it is\r\n"
      "[setting]\r\n"
      "AREASEARCHON = 1\r\n"
      "custom=x\r\n"
      "\r\n"
      "[position]\r\n"
      "Left=5\r\n");
  // A key already there is found whatever its letter case and keeps its spelling, but loses the
  // blanks around the equals sign. A new key goes after the last line of its section that is not
  // blank, and a new section at the end. Added lines end in CR LF like the parsed ones.
  ini.WriteInteger("setting", "AreaSearchOn", 0);
  ini.WriteInteger("setting", "fileupdatekeep", 1);
  ini.WriteInteger("position", "Top", 7);
  ini.WriteInteger("position", "Left", 8);
  ini.WriteInteger("extra", "a", -1);
  EXPECT_EQ(ini.Text(),
            "; kept as it is\r\n"
            "[setting]\r\n"
            "AREASEARCHON=0\r\n"
            "custom=x\r\n"
            "fileupdatekeep=1\r\n"
            "\r\n"
            "[position]\r\n"
            "Left=8\r\n"
            "Top=7\r\n"
            "[extra]\r\n"
            "a=-1\r\n");
}

TEST(WindowSettings, NewFileHoldsTheFiveKeysInOrder) {
  test::TempDir dir;
  // The folder "sub" does not exist yet, so saving has to create it.
  const std::string path = dir.File("sub/quadrel.ini");
  EXPECT_FALSE(LoadWindowSettings(path).has_value());

  WindowSettings settings;
  settings.top = -20;
  settings.left = 1300;
  settings.header_search_limit = 1000;
  settings.keep_update_time = true;
  ASSERT_TRUE(SaveWindowSettings(path, settings));
  EXPECT_EQ(test::ReadText(path),
            "[position]\nTop=-20\nLeft=1300\n"
            "[setting]\nHeaderSearchLimit=1000\nfileupdatekeep=1\nAreaSearchOn=0\n");

  const auto loaded = LoadWindowSettings(path);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->top, -20);
  EXPECT_EQ(loaded->left, 1300);
  EXPECT_EQ(loaded->header_search_limit, 1000);
  EXPECT_TRUE(loaded->keep_update_time);
  EXPECT_FALSE(loaded->area_search);
}

TEST(WindowSettings, SwitchesAreOnOnlyAtOne) {
  struct Case {
    const char* text;
    bool keep_update_time;
    bool area_search;
    int32_t limit;
  };
  // An empty file still loads, with each setting at its default, unlike a missing one. Numbers
  // other than 1, such as 2 and -1, leave a switch off. The limit has no such rule: -1 is passed
  // on as it is, while "many" is no number and gives 256.
  const Case cases[] = {
      {"", false, false, 256},
      {"[setting]\nfileupdatekeep=1\nAreaSearchOn=1\n", true, true, 256},
      {"[setting]\nfileupdatekeep=2\nAreaSearchOn=-1\n", false, false, 256},
      {"[setting]\nfileupdatekeep=yes\nHeaderSearchLimit=many\n", false, false, 256},
      {"[setting]\nHeaderSearchLimit=-1\n", false, false, -1},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::WriteText(dir.File("quadrel.ini"), c.text);
    const auto loaded = LoadWindowSettings(dir.File("quadrel.ini"));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->keep_update_time, c.keep_update_time);
    EXPECT_EQ(loaded->area_search, c.area_search);
    EXPECT_EQ(loaded->header_search_limit, c.limit);
    // None of the texts has a position section, so this is the default.
    EXPECT_EQ(loaded->top, 0);
  }
}

// Loading a folder must give no settings at all, not the defaults an empty file gives, and saving
// reports the failure by its return value.
TEST(WindowSettings, AFolderIsNoSettingsFileAndCannotBeWritten) {
  test::TempDir dir;
  EXPECT_FALSE(LoadWindowSettings(dir.path().string()).has_value());
  EXPECT_FALSE(SaveWindowSettings(dir.path().string(), WindowSettings{}));
}

}  // namespace
}  // namespace quadrel::app
