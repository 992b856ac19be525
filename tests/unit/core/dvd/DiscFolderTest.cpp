#include "core/dvd/DiscFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <functional>
#include <string>

#include "tests/support/DiscBuilder.h"
#include "tests/support/StreamBuilder.h"
#include "tests/support/TestFiles.h"

namespace quadrel::dvd {
namespace {

using test::Bytes;
using test::FixtureTitleSet;
using test::TempDir;

std::string Join(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

Bytes SmallTitle(int aspect = 2) {
  return test::DvdTitleStream(720, 480, aspect, 4, 8);
}

// Two title sets: 4:3 with two title VOBs, 16:9 with one and no .BUP.
std::vector<FixtureTitleSet> TwoTitleSets() {
  return {{test::kAttributesNtsc4x3, {SmallTitle(), SmallTitle()}, true},
          {test::kAttributesNtsc16x9, {SmallTitle(3)}, false}};
}

TEST(DiscFolder, ReadsWhereEachTitleSetsAttributesLie) {
  TempDir dir;
  const std::string folder = dir.File("VIDEO_TS");
  test::WriteFixtureDisc(folder, TwoTitleSets());
  const auto disc = ReadDisc(folder);
  ASSERT_TRUE(disc.has_value()) << static_cast<int>(disc.error().error);
  EXPECT_EQ(disc->folder, folder);
  EXPECT_EQ(disc->side_folder, folder + ".quadrel");
  ASSERT_EQ(disc->title_sets.size(), 2u);

  const TitleSet& first = disc->title_sets[0];
  EXPECT_EQ(first.name, "VTS_01");
  EXPECT_EQ(first.title_vobs,
            (std::vector<std::string>{Join(folder, "VTS_01_1.VOB"), Join(folder, "VTS_01_2.VOB")}));
  ASSERT_EQ(first.attributes.size(), 4u);
  const struct {
    const char* file;
    uint64_t position;
  } expected[] = {{"VTS_01_0.IFO", 0x200},
                  {"VTS_01_0.BUP", 0x200},
                  {"VIDEO_TS.IFO", test::ManagerTitleAttributesPosition(1, 2)},
                  {"VIDEO_TS.BUP", test::ManagerTitleAttributesPosition(1, 2)}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].file);
    EXPECT_EQ(first.attributes[i].path, Join(folder, expected[i].file));
    EXPECT_EQ(first.attributes[i].position, expected[i].position);
    EXPECT_EQ(first.attributes[i].byte0, test::kAttributesNtsc4x3);
  }
  EXPECT_EQ(first.ifo_attributes().display_aspect_ratio, kDisplayAspect4x3);

  // Without its own .BUP: its own file and the manager's two.
  const TitleSet& second = disc->title_sets[1];
  ASSERT_EQ(second.attributes.size(), 3u);
  EXPECT_EQ(second.attributes[0].path, Join(folder, "VTS_02_0.IFO"));
  EXPECT_EQ(second.attributes[1].path, Join(folder, "VIDEO_TS.IFO"));
  EXPECT_EQ(second.attributes[1].position, test::ManagerTitleAttributesPosition(2, 2));
  EXPECT_EQ(second.attributes[2].byte0, test::kAttributesNtsc16x9);
}

TEST(DiscFolder, FindsTheDiscFolder) {
  TempDir dir;
  const auto at = [&dir](const std::string& first, const std::string& second = {}) {
    const std::string path = Join(dir.path().string(), first);
    return second.empty() ? path : Join(path, second);
  };
  test::WriteFixtureDisc(at("film", "VIDEO_TS"), TwoTitleSets());
  test::WriteFixtureDisc(at("copy", "video_ts"), TwoTitleSets());
  test::WriteFixtureDisc(at("renamed"), TwoTitleSets());  // the disc's files, another name
  std::filesystem::create_directories(at("film", "AUDIO_TS"));
  // Two spellings side by side, where the file system tells letter cases apart.
  std::filesystem::create_directories(at("both", "VIDEO_TS"));
  std::filesystem::create_directories(at("both", "video_ts"));
  const bool cases_apart = std::distance(std::filesystem::directory_iterator(at("both")),
                                         std::filesystem::directory_iterator()) == 2;
  std::filesystem::create_directories(at("empty"));
  test::WriteFile(at("file.mpg"), SmallTitle());
  struct Case {
    std::string path;
    std::string found;  // empty: none
  };
  const Case cases[] = {
      {at("film", "VIDEO_TS"), at("film", "VIDEO_TS")},
      {at("film", "VIDEO_TS") + "/", at("film", "VIDEO_TS")},
      {at("film"), at("film", "VIDEO_TS")},
      {at("film") + "/", at("film", "VIDEO_TS")},
      {at("copy"), at("copy", "video_ts")},
      {at("renamed"), at("renamed")},
      // Which of the two is the disc is not ours to guess.
      {at("both"), cases_apart ? "" : at("both", "VIDEO_TS")},
      {at("empty"), ""},
      {at("file.mpg"), ""},
      {at("missing"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto found = FindDiscFolder(c.path);
    EXPECT_EQ(found.value_or(""), c.found);
  }
}

TEST(DiscFolder, RefusesWhatIsNoWholeDisc) {
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> damage;
    DiscError error;
    std::string file;
  };
  const auto put = [](const std::string& path, const Bytes& bytes) {
    test::WriteFile(path, bytes);
  };
  const Case cases[] = {
      {"a third title set the manager does not name",
       [&](const std::string& f) {
         put(Join(f, "VTS_03_0.IFO"), test::TitleSetIfo(0x43));
         put(Join(f, "VTS_03_1.VOB"), SmallTitle());
       },
       DiscError::kTitleSetsDiffer, "VTS_03_0.IFO"},
      {"a title set the manager names, gone",
       [&](const std::string& f) {
         std::filesystem::remove(Join(f, "VTS_02_0.IFO"));
         std::filesystem::remove(Join(f, "VTS_02_1.VOB"));
       },
       DiscError::kTitleSetsDiffer, "VTS_02_0.IFO"},
      {"the copy names one title set",
       [&](const std::string& f) { put(Join(f, "VIDEO_TS.BUP"), test::ManagerIfo({0x43})); },
       DiscError::kTitleSetsDiffer, "VIDEO_TS.BUP"},
      {"no title sets at all",
       [&](const std::string& f) {
         for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_01_1.VOB", "VTS_01_2.VOB",
                                  "VTS_02_0.IFO", "VTS_02_1.VOB"}) {
           std::filesystem::remove(Join(f, name));
         }
         put(Join(f, "VIDEO_TS.IFO"), test::ManagerIfo({}));
         put(Join(f, "VIDEO_TS.BUP"), test::ManagerIfo({}));
       },
       DiscError::kNoTitleSets, "VIDEO_TS.IFO"},
      {"a title set's file that is the manager's",
       [&](const std::string& f) { put(Join(f, "VTS_02_0.IFO"), test::ManagerIfo({0x43})); },
       DiscError::kNotDvdVideo, "VTS_02_0.IFO"},
      {"a title set's copy cut short",
       [&](const std::string& f) { put(Join(f, "VTS_01_0.BUP"), Bytes(1000, 0)); },
       DiscError::kNotDvdVideo, "VTS_01_0.BUP"},
      {"an empty manager", [&](const std::string& f) { put(Join(f, "VIDEO_TS.IFO"), {}); },
       DiscError::kNotDvdVideo, "VIDEO_TS.IFO"},
      {"no manager",
       [&](const std::string& f) { std::filesystem::remove(Join(f, "VIDEO_TS.IFO")); },
       DiscError::kNames, ""},
      {"a title VOB missing between two",
       [&](const std::string& f) { put(Join(f, "VTS_01_4.VOB"), SmallTitle()); }, DiscError::kNames,
       "VTS_01_3.VOB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string folder = dir.File("VIDEO_TS");
    test::WriteFixtureDisc(folder, TwoTitleSets());
    c.damage(folder);
    const auto disc = ReadDisc(folder);
    ASSERT_FALSE(disc.has_value());
    EXPECT_EQ(disc.error().error, c.error);
    EXPECT_EQ(disc.error().file, c.file);
  }
}

TEST(DiscFolder, ATitleVobKnowsItsDisc) {
  TempDir dir;
  const std::string folder = dir.File("VIDEO_TS");
  test::WriteFixtureDisc(folder, TwoTitleSets());
  const auto home = FindVobHome(Join(folder, "VTS_01_2.VOB"));
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(home->disc_folder, folder);
  EXPECT_EQ(home->title_set.number, 1);
  EXPECT_EQ(FindVobHome(Join(folder, "VTS_02_1.VOB"))->title_set.number, 2);
  // Menus and other names belong to no title set's title; a lone VOB has no disc.
  test::WriteFile(Join(folder, "VTS_01_0.VOB"), SmallTitle());
  EXPECT_FALSE(FindVobHome(Join(folder, "VTS_01_0.VOB")).has_value());
  test::WriteFile(dir.File("VTS_01_1.VOB"), SmallTitle());
  EXPECT_FALSE(FindVobHome(dir.File("VTS_01_1.VOB")).has_value());
}

}  // namespace
}  // namespace quadrel::dvd
