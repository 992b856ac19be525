#include "core/dvd/TitleSetConversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/dvd/DiscRestore.h"
#include "core/dvd/TitleSetAnalysis.h"
#include "core/undo/SideFiles.h"
#include "tests/support/DiscBuilder.h"
#include "tests/support/FaultPlan.h"
#include "tests/support/RecordingHooks.h"
#include "tests/support/StreamBuilder.h"
#include "tests/support/TestFiles.h"

namespace quadrel::dvd {
namespace {

using test::Bytes;
using test::FixtureTitleSet;

// Every file of a folder with its bytes.
std::map<std::string, Bytes> Snapshot(const std::string& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = test::ReadFile(entry.path().string());
  }
  return files;
}

// The positions where two snapshots of a folder differ, file by file.
std::map<std::string, std::vector<uint64_t>> Differences(const std::map<std::string, Bytes>& a,
                                                         const std::map<std::string, Bytes>& b) {
  std::map<std::string, std::vector<uint64_t>> differences;
  for (const auto& [name, bytes] : a) {
    const Bytes& other = b.at(name);
    EXPECT_EQ(bytes.size(), other.size()) << name;
    for (uint64_t i = 0; i < std::min(bytes.size(), other.size()); ++i) {
      if (bytes[i] != other[i]) {
        differences[name].push_back(i);
      }
    }
  }
  return differences;
}

class TitleSetConversionTest : public testing::Test {
protected:
  void Write(const std::vector<FixtureTitleSet>& title_sets) {
    test::WriteFixtureDisc(folder_, title_sets);
    auto disc = ReadDisc(folder_);
    ASSERT_TRUE(disc.has_value());
    disc_ = std::move(disc).value();
  }

  std::string File(const std::string& name) const { return folder_ + "/" + name; }
  std::string Side(const std::string& name) const { return folder_ + ".quadrel/" + name; }

  TitleSetResult Convert(int index, int32_t aspect_code, uint8_t flags = 0) {
    TitleSetJob job;
    job.aspect_code = aspect_code;
    job.flags = flags;
    return ConvertTitleSet(disc_, disc_.title_sets[static_cast<size_t>(index)], job, hooks_);
  }

  test::TempDir dir_;
  std::string folder_ = dir_.File("VIDEO_TS");
  Disc disc_;
  test::RecordingHooks hooks_;
};

// The title's second VOB begins with a header of another size (a still), then carries the title
// set's own: the pattern is the first VOB's first header, so only the latter change.
TEST_F(TitleSetConversionTest, ConvertsTheTitleSetAsOneUnit) {
  const Bytes first = test::DvdTitleStream(720, 480, 2, 4, 8);
  const Bytes second = test::Concat(
      {test::DvdTitleStream(352, 240, 2, 4, 1), test::DvdTitleStream(720, 480, 2, 4, 8)});
  Write({{test::kAttributesNtsc4x3, {first, second}, true},
         {test::kAttributesNtsc4x3, {test::DvdTitleStream(720, 480, 2, 4, 8)}, true}});
  const auto before = Snapshot(folder_);

  const TitleSetResult result = Convert(0, kAspectCode16x9);
  EXPECT_EQ(result.rc, RC_BACKUP_CREATED);
  EXPECT_FALSE(result.stopped);

  const auto after = Snapshot(folder_);
  const auto changed = Differences(before, after);
  // 8 packs, a header every 4th: 2 in the first VOB; the still's header stays, 2 after it change.
  const std::vector<uint64_t> first_vob = test::FindSequenceHeaders(first);
  const std::vector<uint64_t> second_vob = test::FindSequenceHeaders(second);
  ASSERT_EQ(first_vob.size(), 2u);
  ASSERT_EQ(second_vob.size(), 3u);
  const uint64_t entry = test::ManagerTitleAttributesPosition(1, 2);
  const std::map<std::string, std::vector<uint64_t>> expected = {
      {"VTS_01_1.VOB", {first_vob[0] + 7, first_vob[1] + 7}},
      {"VTS_01_2.VOB", {second_vob[1] + 7, second_vob[2] + 7}},
      {"VTS_01_0.IFO", {0x200}},
      {"VTS_01_0.BUP", {0x200}},
      {"VIDEO_TS.IFO", {entry}},
      {"VIDEO_TS.BUP", {entry}},
  };
  EXPECT_EQ(changed, expected);
  EXPECT_EQ(after.at("VTS_01_1.VOB")[first_vob[0] + 7], 0x34);
  for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
    EXPECT_EQ(after.at(name)[0x200], test::kAttributesNtsc16x9) << name;
  }
  EXPECT_EQ(after.at("VIDEO_TS.IFO")[entry], test::kAttributesNtsc16x9);

  // One backup file per changed file, beside the disc folder; nothing new in it.
  EXPECT_EQ(test::ReadText(Side("VTS_01/VTS_01_0.IFO.ini")), "67\r\n512\r\n");
  EXPECT_EQ(test::ReadText(Side("VTS_01/VIDEO_TS.BUP.ini")),
            "67\r\n" + std::to_string(entry) + "\r\n");
  const auto vob_backup = ReadBackupFile(Side("VTS_01/VTS_01_2.VOB.ini"));
  ASSERT_TRUE(vob_backup.has_value());
  EXPECT_EQ(vob_backup->positions, expected.at("VTS_01_2.VOB"));
  EXPECT_EQ(Snapshot(folder_).size(), before.size());
  EXPECT_FALSE(std::filesystem::exists(Side("VTS_02")));

  // Restored, the disc is as it was, and the backup files as they were written.
  const auto backups = Snapshot(Side("VTS_01"));
  const DiscRestoreResult restore = RestoreDisc(folder_, std::nullopt, {}, false);
  EXPECT_EQ(restore.status, DiscRestoreStatus::kRestored);
  EXPECT_EQ(restore.steps.size(), 6u);
  EXPECT_TRUE(Differences(before, Snapshot(folder_)).empty());
  EXPECT_EQ(Snapshot(Side("VTS_01")), backups);
}

TEST_F(TitleSetConversionTest, ASecondConversionKeepsTheFirstRecords) {
  Write({{test::kAttributesNtsc4x3, {test::DvdTitleStream(720, 480, 2, 4, 8)}, true}});
  const auto original = Snapshot(folder_);
  ASSERT_EQ(Convert(0, kAspectCode16x9).rc, RC_BACKUP_CREATED);
  const auto records = Snapshot(Side("VTS_01"));
  ASSERT_EQ(Convert(0, kAspectCode4x3).rc, RC_DONE);
  ASSERT_EQ(Convert(0, kAspectCode16x9).rc, RC_DONE);
  EXPECT_EQ(Snapshot(Side("VTS_01")), records);
  EXPECT_EQ(RestoreDisc(folder_, std::nullopt, {}, false).status, DiscRestoreStatus::kRestored);
  EXPECT_TRUE(Differences(original, Snapshot(folder_)).empty());
}

// The restore checks an information file's byte outside its aspect field (display aspect and
// permitted display format): one changed there since is not the conversion's, and is left alone.
TEST_F(TitleSetConversionTest, AnAttributeChangedElsewhereIsNotRestored) {
  Write({{test::kAttributesNtsc4x3, {test::DvdTitleStream(720, 480, 2, 4, 8)}, true}});
  const auto original = Snapshot(folder_);
  ASSERT_EQ(Convert(0, kAspectCode16x9).rc, RC_BACKUP_CREATED);
  Bytes bup = test::ReadFile(File("VTS_01_0.BUP"));
  bup[0x200] ^= 0x10;  // 525/60 -> 625/50: not an aspect
  test::WriteFile(File("VTS_01_0.BUP"), bup);

  const DiscRestoreResult restore = RestoreDisc(folder_, std::nullopt, {}, false);
  EXPECT_EQ(restore.status, DiscRestoreStatus::kFailed);
  for (const DiscRestoreStep& step : restore.steps) {
    const bool bup_file = std::filesystem::path(step.path).filename() == "VTS_01_0.BUP";
    EXPECT_EQ(step.result.status,
              bup_file ? RestoreStatus::kInvalidBackup : RestoreStatus::kRestored)
        << step.path;
  }
  const auto changes = Differences(original, Snapshot(folder_));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes.begin()->first, "VTS_01_0.BUP");
  EXPECT_EQ(test::ReadFile(File("VTS_01_0.BUP"))[0x200], bup[0x200]);
}

TEST_F(TitleSetConversionTest, ListingWritesOnlyHeaderLists) {
  Write({{test::kAttributesNtsc4x3,
          {test::DvdTitleStream(720, 480, 2, 4, 8), test::DvdTitleStream(720, 480, 2, 4, 4)},
          true}});
  const auto before = Snapshot(folder_);
  EXPECT_EQ(Convert(0, kAspectCode16x9, FLAG_LIST_HEADERS).rc, RC_DONE);
  EXPECT_TRUE(Differences(before, Snapshot(folder_)).empty());
  const auto side = Snapshot(Side("VTS_01"));
  ASSERT_EQ(side.size(), 2u);
  EXPECT_TRUE(side.count("VTS_01_1.VOB.txt") && side.count("VTS_01_2.VOB.txt"));
}

// The title set's percent runs over both VOBs by size: it never falls back at the second.
TEST_F(TitleSetConversionTest, ProgressIsThatOfTheWholeTitleSet) {
  Write({{test::kAttributesNtsc4x3,
          {test::DvdTitleStream(720, 480, 2, 4, 64), test::DvdTitleStream(720, 480, 2, 4, 64)},
          true}});
  ASSERT_EQ(Convert(0, kAspectCode16x9).rc, RC_BACKUP_CREATED);
  const auto matches = hooks_.Of(test::HookEvent::Kind::kMatchProgress);
  ASSERT_EQ(matches.size(), 32u);
  for (size_t i = 1; i < matches.size(); ++i) {
    EXPECT_LE(matches[i - 1].match_percent, matches[i].match_percent) << i;
  }
  EXPECT_LT(matches[15].match_percent, 51.0f);
  EXPECT_GT(matches[16].match_percent, 49.0f);
  EXPECT_EQ(matches.back().status_text, "処理中(100%)");
  const auto walk = hooks_.Of(test::HookEvent::Kind::kWalkProgress);
  for (size_t i = 1; i < walk.size(); ++i) {
    EXPECT_LE(walk[i - 1].walk_percent, walk[i].walk_percent) << i;
  }
}

// A stop during the first VOB ends the title set there: its information files stay as they are.
TEST_F(TitleSetConversionTest, AStopLeavesTheLaterFilesAlone) {
  Write({{test::kAttributesNtsc4x3,
          {test::DvdTitleStream(720, 480, 2, 4, 64), test::DvdTitleStream(720, 480, 2, 4, 8)},
          true}});
  const auto before = Snapshot(folder_);
  hooks_.StopAfterMatches(3);
  const TitleSetResult result = Convert(0, kAspectCode16x9);
  EXPECT_TRUE(result.stopped);
  const auto changed = Differences(before, Snapshot(folder_));
  EXPECT_EQ(changed.size(), 1u);
  EXPECT_TRUE(changed.count("VTS_01_1.VOB"));
  const auto stopped = Snapshot(folder_);
  EXPECT_EQ(RestoreDisc(folder_, std::nullopt, {}, false).status, DiscRestoreStatus::kRestored);
  EXPECT_TRUE(Differences(before, Snapshot(folder_)).empty());

  // Converted again from where the stop left it, to the other shape: the first VOB's record
  // takes the headers it does not hold yet, the other files get records of their own, and the
  // restore gives the whole title set back.
  for (const auto& [name, bytes] : stopped) {
    test::WriteFile(File(name), bytes);
  }
  hooks_.StopAfterMatches(0);
  const std::string first_record = test::ReadText(Side("VTS_01/VTS_01_1.VOB.ini"));
  const TitleSetResult again = Convert(0, kAspectCode4x3);
  EXPECT_EQ(again.rc, RC_BACKUP_CREATED);
  EXPECT_FALSE(again.stopped);
  const std::string record = test::ReadText(Side("VTS_01/VTS_01_1.VOB.ini"));
  EXPECT_TRUE(record.starts_with(first_record) && record != first_record) << record;
  EXPECT_EQ(RestoreDisc(folder_, std::nullopt, {}, false).status, DiscRestoreStatus::kRestored);
  EXPECT_TRUE(Differences(before, Snapshot(folder_)).empty());
}

// A record among the side files that is not its file's refuses the title set before any of its
// files changes, and names the file and the record.
TEST_F(TitleSetConversionTest, ARecordOfAnotherFileRefusesTheTitleSet) {
  Write({{test::kAttributesNtsc4x3,
          {test::DvdTitleStream(720, 480, 2, 4, 8), test::DvdTitleStream(720, 480, 2, 4, 8)},
          true}});
  const auto before = Snapshot(folder_);
  struct Case {
    const char* file;
    std::string record;
    int32_t rc;
  };
  const Case cases[] = {
      {"VTS_01_2.VOB", "[a program's own]\r\n", RC_NOT_A_BACKUP_FILE},
      // 0x10 outside the attributes' aspect field: 625/50, not this NTSC disc's.
      {"VTS_01_0.BUP", "83\r\n512\r\n", RC_BACKUP_OTHER_VIDEO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove_all(Side("VTS_01"));
    std::filesystem::create_directories(Side("VTS_01"));
    const std::string record = Side("VTS_01/") + c.file + ".ini";
    test::WriteText(record, c.record);
    const TitleSetResult result = Convert(0, kAspectCode16x9);
    EXPECT_EQ(result.rc, c.rc);
    // The same files, whichever separator names them (Windows joins with its own).
    const auto same = [](const std::string& path) {
      return std::filesystem::path(path).lexically_normal();
    };
    EXPECT_EQ(same(result.failed_path), same(File(c.file)));
    EXPECT_EQ(same(result.backup_path), same(record));
    EXPECT_TRUE(Differences(before, Snapshot(folder_)).empty());
    EXPECT_EQ(Snapshot(Side("VTS_01")).size(), 1u);
    EXPECT_EQ(test::ReadText(record), c.record);
    // A listing is not affected.
    EXPECT_EQ(Convert(0, kAspectCode16x9, FLAG_LIST_HEADERS).rc, RC_DONE);
  }
}

TEST(TitleSetAttributes, ChangedOnlyAfterTheirRecordIsThere) {
  test::TempDir dir;
  const std::string ifo = dir.File("VTS_01_0.IFO");
  const std::string backup = dir.File("VTS_01_0.IFO.ini");
  const Bytes original = test::TitleSetIfo(0xF3);  // odd bits 7-4: they stay
  const AttributeSite site{ifo, 0x200, 0xF3};
  struct Case {
    const char* what;
    FileOp op;
    std::string file;
    int32_t rc;
    bool changed;
    bool recorded;
  };
  const Case cases[] = {
      {"record not created", FileOp::kCreate, "VTS_01_0.IFO.ini.tmp", RC_SIDE_CREATE, false, false},
      {"record not synced", FileOp::kSync, "VTS_01_0.IFO.ini.tmp", RC_SIDE_CREATE, false, false},
      {"record not renamed", FileOp::kRename, "VTS_01_0.IFO.ini.tmp", RC_SIDE_CREATE, false, false},
      {"byte not written", FileOp::kWrite, "VTS_01_0.IFO", RC_WRITE_FAILED, false, true},
      {"byte not synced", FileOp::kSync, "VTS_01_0.IFO", RC_WRITE_FAILED, true, true},
      {"file not opened", FileOp::kOpen, "VTS_01_0.IFO", RC_OPEN_FAILED, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(ifo, original);
    std::filesystem::remove(backup);
    test::FaultPlan plan;
    plan.Fail(c.op, c.file);
    int32_t rc = 0;
    {
      test::ScopedFaultPlan scope(plan);
      rc = SetTitleAttributes(site, kDisplayAspect16x9, backup, true);
    }
    EXPECT_EQ(rc, c.rc);
    const Bytes after = test::ReadFile(ifo);
    EXPECT_EQ(after[0x200], c.changed ? 0xFC : 0xF3);
    EXPECT_EQ(test::FileExists(backup), c.recorded);
    if (c.recorded) {
      EXPECT_EQ(test::ReadText(backup), "243\r\n512\r\n");
    }
    EXPECT_FALSE(test::FileExists(backup + kBackupTempSuffix));
  }
}

// A record of the file there: the byte changes, recorded only where the record does not hold it
// yet. Anything else there: nothing changes.
TEST(TitleSetAttributes, AnExistingRecord) {
  test::TempDir dir;
  const std::string ifo = dir.File("VTS_01_0.IFO");
  const std::string backup = dir.File("VTS_01_0.IFO.ini");
  const AttributeSite site{ifo, 0x200, 0xF3};
  struct Case {
    const char* what;
    std::string before;
    int32_t rc;
    std::string after;
  };
  const Case cases[] = {
      {"its record", "243\r\n512\r\n", RC_DONE, "243\r\n512\r\n"},
      // A record of another position of the file, whose byte (0) agrees outside the field.
      {"a record without the position", "0\r\n100\r\n", RC_BACKUP_APPENDED,
       "0\r\n100\r\n512 243\r\n"},
      {"another file's record", "3\r\n512\r\n", RC_BACKUP_OTHER_VIDEO, "3\r\n512\r\n"},
      {"not a record", "243 512\r\n", RC_NOT_A_BACKUP_FILE, "243 512\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(ifo, test::TitleSetIfo(0xF3));
    test::WriteText(backup, c.before);
    EXPECT_EQ(SetTitleAttributes(site, kDisplayAspect16x9, backup, true), c.rc);
    EXPECT_EQ(test::ReadFile(ifo)[0x200], c.rc >= 0 ? 0xFC : 0xF3);
    EXPECT_EQ(test::ReadText(backup), c.after);
  }
}

TEST(TitleSetPlan, TargetsOfTitleSets) {
  struct Case {
    const char* what;
    int mpeg_version;
    uint8_t stream_code;
    uint8_t ifo_aspect;
    std::optional<int32_t> forced;
    TitleSetPlan plan;
    int32_t code;
  };
  const Case cases[] = {
      {"4:3 swaps", 2, 2, kDisplayAspect4x3, std::nullopt, TitleSetPlan::kConvert, 3},
      {"16:9 swaps", 2, 3, kDisplayAspect16x9, std::nullopt, TitleSetPlan::kConvert, 2},
      {"by the stream, whatever the IFO says", 2, 3, kDisplayAspect4x3, std::nullopt,
       TitleSetPlan::kConvert, 2},
      {"forced to what both say", 2, 3, kDisplayAspect16x9, 3, TitleSetPlan::kAtTarget, 3},
      {"forced: the IFO alone differs", 2, 3, kDisplayAspect4x3, 3, TitleSetPlan::kConvert, 3},
      {"forced: the stream alone differs", 2, 2, kDisplayAspect16x9, 3, TitleSetPlan::kConvert, 3},
      {"square pixels stay", 2, 1, kDisplayAspect4x3, std::nullopt, TitleSetPlan::kNoDvdCode, 1},
      {"square pixels forced", 2, 1, kDisplayAspect4x3, 3, TitleSetPlan::kConvert, 3},
      {"MPEG-1 stays", 1, 12, kDisplayAspect4x3, 3, TitleSetPlan::kMpeg1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TitleSetAnalysis analysis;
    analysis.stream.mpeg_version = c.mpeg_version;
    analysis.stream.current_aspect = c.stream_code;
    analysis.ifo.display_aspect_ratio = c.ifo_aspect;
    const TitleSetTarget target = PlanTitleSet(analysis, c.forced);
    EXPECT_EQ(target.plan, c.plan);
    if (c.plan != TitleSetPlan::kMpeg1) {
      EXPECT_EQ(target.aspect_code, c.code);
    }
  }
}

}  // namespace
}  // namespace quadrel::dvd
