#include "core/dvd/DiscNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quadrel::dvd {
namespace {

TEST(DiscNames, SortsAFolderIntoTitleSets) {
  const std::vector<std::string> names = {"VTS_02_1.VOB", "VIDEO_TS.VOB", "VTS_01_2.VOB",
                                          "VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_01_0.BUP",
                                          "VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_02_0.IFO",
                                          "VIDEO_TS.BUP", "notes.txt",    "VTS_01_1.VOB.bak"};
  const auto disc = MatchDiscNames(names);
  ASSERT_TRUE(disc.has_value());
  EXPECT_EQ(disc->manager_ifo, "VIDEO_TS.IFO");
  EXPECT_EQ(disc->manager_bup, "VIDEO_TS.BUP");
  ASSERT_EQ(disc->title_sets.size(), 2u);
  EXPECT_EQ(disc->title_sets[0].number, 1);
  EXPECT_EQ(disc->title_sets[0].ifo, "VTS_01_0.IFO");
  EXPECT_EQ(disc->title_sets[0].bup, "VTS_01_0.BUP");
  EXPECT_EQ(disc->title_sets[0].title_vobs,
            (std::vector<std::string>{"VTS_01_1.VOB", "VTS_01_2.VOB"}));
  EXPECT_EQ(disc->title_sets[1].number, 2);
  EXPECT_EQ(disc->title_sets[1].bup, "");
  EXPECT_EQ(disc->title_sets[1].title_vobs, std::vector<std::string>{"VTS_02_1.VOB"});
}

TEST(DiscNames, KeepsTheSpellingOfACopy) {
  const std::vector<std::string> names = {"video_ts.ifo", "Vts_01_0.Ifo", "vts_01_1.vob"};
  const auto disc = MatchDiscNames(names);
  ASSERT_TRUE(disc.has_value());
  EXPECT_EQ(disc->manager_ifo, "video_ts.ifo");
  ASSERT_EQ(disc->title_sets.size(), 1u);
  EXPECT_EQ(disc->title_sets[0].ifo, "Vts_01_0.Ifo");
  EXPECT_EQ(disc->title_sets[0].title_vobs, std::vector<std::string>{"vts_01_1.vob"});
}

TEST(DiscNames, RefusesFoldersThatAreNoWholeDisc) {
  struct Case {
    std::vector<std::string> names;
    DiscNameError error;
    std::string name;
  };
  const Case cases[] = {
      {{"VTS_01_0.IFO", "VTS_01_1.VOB"}, DiscNameError::kNoManager, ""},
      {{"VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_1.VOB"}, DiscNameError::kNoManager, ""},
      {{"VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_01_1.VOB", "vts_01_1.vob"},
       DiscNameError::kSameNameTwice,
       "VTS_01_1.VOB"},
      {{"VIDEO_TS.IFO", "VTS_01_1.VOB"}, DiscNameError::kNoTitleSetIfo, "VTS_01_0.IFO"},
      {{"VIDEO_TS.IFO", "VTS_03_0.BUP"}, DiscNameError::kNoTitleSetIfo, "VTS_03_0.IFO"},
      {{"VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_01_0.VOB"},
       DiscNameError::kNoTitleVob,
       "VTS_01_1.VOB"},
      {{"VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_01_2.VOB"},
       DiscNameError::kNoTitleVob,
       "VTS_01_1.VOB"},
      {{"VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_01_1.VOB", "VTS_01_3.VOB"},
       DiscNameError::kTitleVobGap,
       "VTS_01_2.VOB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    const auto disc = MatchDiscNames(c.names);
    ASSERT_FALSE(disc.has_value());
    EXPECT_EQ(disc.error().error, c.error);
    EXPECT_EQ(disc.error().name, c.name);
  }
}

TEST(DiscNames, NamesNoTitleSetZeroOrNonDiscFiles) {
  // VTS_00 is no title set; names one character off are other files.
  const std::vector<std::string> names = {"VIDEO_TS.IFO", "VTS_00_0.IFO",  "VTS_00_1.VOB",
                                          "VTS_1_0.IFO",  "VTS_01_1.VOBX", "VTS_01_10.VOB"};
  const auto disc = MatchDiscNames(names);
  ASSERT_TRUE(disc.has_value());
  EXPECT_TRUE(disc->title_sets.empty());
}

TEST(DiscNames, RecordNamesTellTheFileAndItsKind) {
  struct Case {
    const char* backup;
    const char* disc_file;  // nullptr: no record
    RecordedFile kind;
  };
  const Case cases[] = {
      {"VTS_01_1.VOB.ini", "VTS_01_1.VOB", RecordedFile::kTitleVob},
      {"vts_01_9.vob.ini", "vts_01_9.vob", RecordedFile::kTitleVob},
      {"VTS_01_0.IFO.ini", "VTS_01_0.IFO", RecordedFile::kInformation},
      {"VTS_12_0.BUP.ini", "VTS_12_0.BUP", RecordedFile::kInformation},
      {"VIDEO_TS.IFO.ini", "VIDEO_TS.IFO", RecordedFile::kInformation},
      {"video_ts.bup.INI", "video_ts.bup", RecordedFile::kInformation},
      {"VTS_01_0.VOB.ini", nullptr, RecordedFile::kTitleVob},  // menus are never changed
      {"VTS_01_1.VOB.txt", nullptr, RecordedFile::kTitleVob},
      {"VTS_01_1.VOB.ini.tmp", nullptr, RecordedFile::kTitleVob},
      {"VTS_01_1.ini", nullptr, RecordedFile::kTitleVob},
      {".ini", nullptr, RecordedFile::kTitleVob},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backup);
    const auto record = ParseRecordName(c.backup);
    if (c.disc_file == nullptr) {
      EXPECT_FALSE(record.has_value());
      continue;
    }
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->disc_file, c.disc_file);
    EXPECT_EQ(record->kind, c.kind);
  }
}

TEST(DiscNames, SideFilesLieBesideTheDiscFolder) {
  EXPECT_EQ(SideFolderFor("/films/Movie/VIDEO_TS"), "/films/Movie/VIDEO_TS.quadrel");
  EXPECT_EQ(SideFolderFor("/films/copy/video_ts"), "/films/copy/video_ts.quadrel");
  EXPECT_EQ(TitleSetName(1), "VTS_01");
  EXPECT_EQ(TitleSetName(99), "VTS_99");
  EXPECT_TRUE(IsDiscFolderName("Video_TS"));
  EXPECT_FALSE(IsDiscFolderName("VIDEO_TS.quadrel"));
}

}  // namespace
}  // namespace quadrel::dvd
