/*
 * Pins the aspect-name lookup of the two tables from both sides: name to code for chosen
 * selectors, then a round trip of all 16 codes, then single entries at which a shifted table would
 * show.
 */
#include "core/mpeg/CodeTables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quadrel {
namespace {

TEST(CodeTables, AspectCodeFromNameLooksInTheTableOfTheSelector) {
  struct Case {
    int32_t selector;
    const char* name;
    int32_t code;
  };
  // Selector 1 reads the MPEG-1 table; 2, 0 and -7 read the other. A name must match whole, so
  // "1:1 " with its trailing space gives 16, one past the last code.
  const Case cases[] = {
      {1, "4:3(NTSC)", 12}, {2, "4:3", 2},        {1, "4:3", 16},
      {0, "16:9", 3},       {2, "16:9(PAL)", 16}, {1, "forbidden(0)", 0},
      {2, "(15)", 15},      {1, "1:1 ", 16},      {2, "1:1 ", 16},
      {1, "", 16},          {2, "", 16},          {-7, "1.1250", 12},
      {1, "2.211:1", 4},    {2, "2.21:1", 4},     {2, "2.211:1", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.selector) + " \"" + c.name + "\"");
    EXPECT_EQ(AspectCodeFromName(c.selector, c.name), c.code);
  }
}

TEST(CodeTables, EveryNameMapsBackToItsOwnCode) {
  for (int32_t version : {1, 2}) {
    const NameTable& table = AspectNameTable(version);
    std::set<std::string> distinct(table.begin(), table.end());
    // Two codes sharing a name could not both map back. The set holds strings, so text is
    // compared, not pointers.
    EXPECT_EQ(distinct.size(), 16u);
    for (int32_t code = 0; code < 16; ++code) {
      EXPECT_EQ(AspectCodeFromName(version, table[static_cast<size_t>(code)]), code);
    }
  }
}

TEST(CodeTables, NamesThatDifferBetweenTheTables) {
  EXPECT_STREQ(kMpeg1AspectNames[3], "16:9(PAL)");
  EXPECT_STREQ(kMpeg1AspectNames[6], "16:9(NTSC)");
  EXPECT_STREQ(kMpeg1AspectNames[8], "4:3(PAL)");
  EXPECT_STREQ(kMpeg2AspectNames[6], "0.8437");
  EXPECT_STREQ(kMpeg2AspectNames[8], "0.9375");
  EXPECT_STREQ(kMpeg2AspectNames[12], "1.1250");
  EXPECT_STREQ(kFrameRateNames[4], "29.97");
  EXPECT_STREQ(kFrameRateNames[9], "reserved(9)");
  EXPECT_STREQ(kFrameRateNames[15], "reserved(15)");
  // Comparing addresses shows that the table itself is returned, not a copy.
  EXPECT_EQ(&AspectNameTable(0), &kMpeg2AspectNames);
}

}  // namespace
}  // namespace quadrel
