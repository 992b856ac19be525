// A conversion that finds a backup file beside the video. The video's own record (a first run
// cut short, or a whole one) is gone on with: what it holds is never recorded again, what it
// does not hold gets its line before its byte changes, so the restore gives the original back
// however many runs it took. Anything else of that name (another video's record, another
// program's INI file, a file that cannot be read) refuses the conversion before anything changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/undo/Restore.h"
#include "core/undo/SideFiles.h"
#include "tests/support/AvcBuilder.h"
#include "tests/support/FaultPlan.h"
#include "tests/unit/core/EngineTestSupport.h"

namespace quadrel::test {
namespace {

// A 16:9 programme with 4:3 breaks at 25 Hz, in packs and packets: seven headers, like a short
// DVD clip's.
Bytes ProgramStreamOfSeven() {
  StreamBuilder s;
  for (const int code : {3, 3, 2, 3, 2, 3, 3}) {
    s.Pack().Packet(kVideo, Concat({SequenceHeader(720, 576, code, 3), PictureData(180)}));
    s.Pack().Packet(kAudio, PictureData(60));
  }
  s.EndCode();
  return s.bytes();
}

// The same as a bare stream.
Bytes BareStreamOfSeven() {
  Bytes stream;
  for (const int code : {3, 3, 2, 3, 2, 3, 3}) {
    stream = Concat({stream, SequenceHeader(720, 576, code, 3), PictureData(150)});
  }
  return stream;
}

// H.264: five SPS of 1440 x 1080 whose aspect_ratio_idc (14, or 1 in the third) lies in one byte
// or across two.
Bytes AvcStreamOfFive() {
  std::vector<Bytes> units;
  uint8_t seed = 1;
  for (const uint32_t offset : {0u, 3u, 6u, 1u, 5u}) {
    SpsFields fields;
    fields.pic_width_in_mbs_minus1 = 89;
    fields.pic_height_in_map_units_minus1 = 67;
    fields.crop = SpsFields::Crop{0, 0, 0, 4};
    fields.aspect_ratio_idc = offset == 6 ? 1 : 14;
    units.push_back(SpsNal(WithAspectAt(fields, offset)));
    units.push_back(SliceNal(120, seed++));
  }
  return AnnexB(units);
}

class ExistingBackupTest : public EngineTest {
protected:
  // What a whole first run to `target` leaves: the video and the backup file's text.
  struct Whole {
    Bytes video;
    std::string backup;
  };
  Whole ConvertWhole(const Bytes& stream, int target) {
    RemoveSideFiles();
    const Outcome out = Convert(stream, target);
    EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
    return {out.video, out.backup.value_or("")};
  }

  // Lays down what that run leaves when it is cut short (killed, the power lost) after the
  // first `lines` lines of its backup file reached the disk: those lines, and their bytes
  // changed; every other byte as it was.
  void LayDownCutShort(const Bytes& stream, const Whole& whole, size_t lines) {
    size_t end = whole.backup.find('\n') + 1;
    Bytes video = stream;
    for (size_t k = 0; k < lines; ++k) {
      const size_t line_end = whole.backup.find('\n', end) + 1;
      const uint64_t position = std::stoull(whole.backup.substr(end, line_end - end));
      video[position] = whole.video[position];
      end = line_end;
    }
    WriteFile(video_path_, video);
    WriteText(BackupPath(), whole.backup.substr(0, end));
  }
};

// A first run cut short after some of its lines, then a run to another code: the backup file
// ends up as a whole first run writes it (each position once, with the byte from before the
// first run), the video as the second code makes it, and the restore gives the original back.
TEST_F(ExistingBackupTest, ARunCutShortIsCompletedByTheNext) {
  struct Case {
    const char* what;
    Bytes stream;
    int first_target;
    int second_target;
  };
  const Case cases[] = {
      {"DVD-like program stream, 4:3 then 1:1", ProgramStreamOfSeven(), 2, 1},
      {"bare stream, 4:3 then 1:1", BareStreamOfSeven(), 2, 1},
      {"H.264, 16:11 then 4:3 (14)", AvcStreamOfFive(), 4, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Whole whole = ConvertWhole(c.stream, c.first_target);
    const Whole second_code = ConvertWhole(c.stream, c.second_target);
    const size_t lines =
        static_cast<size_t>(std::count(whole.backup.begin(), whole.backup.end(), '\n')) - 1;
    ASSERT_GT(lines, 4u);
    // An H.264 field over two bytes is cut between its two lines at 2.
    for (const size_t cut : {size_t{1}, size_t{2}, size_t{3}, lines - 1}) {
      SCOPED_TRACE(testing::Message() << "cut after " << cut << " lines");
      LayDownCutShort(c.stream, whole, cut);
      const std::string first = ReadText(BackupPath());
      const Outcome next = Run(c.second_target);
      EXPECT_EQ(next.rc, RC_BACKUP_APPENDED);
      EXPECT_EQ(next.backup, whole.backup);
      EXPECT_TRUE(next.backup->starts_with(first));
      EXPECT_EQ(FirstDifference(second_code.video, next.video), "equal");
      // Nothing new to record: a third run leaves the file as it is.
      const Outcome third = Run(c.first_target);
      EXPECT_EQ(third.rc, RC_DONE);
      EXPECT_EQ(third.backup, whole.backup);
      ExpectRestored(c.stream);
    }
  }
}

// Anything of the backup file's name that is not this video's record refuses the conversion:
// nothing is changed, created or removed, and the call names the file. A listing is not
// affected.
TEST_F(ExistingBackupTest, AFileThatIsNotThisVideosRecordRefusesTheConversion) {
  const Bytes stream = ProgramStreamOfSeven();
  // clip.ts beside clip.mpg: its backup file has the same name.
  TempDir other;
  WriteFile(other.File("clip.ts"), BareStreamOfSeven());
  RecordingHooks other_hooks;
  ConversionJob other_job;
  other_job.path = other.File("clip.ts");
  other_job.target_aspect = 2;
  ASSERT_EQ(RewriteAspect(other_job, other_hooks, kDefaultHeaderSearchLimit), RC_BACKUP_CREATED);
  const std::string other_record = ReadText(other.File("clip.ini"));

  struct Case {
    const char* what;
    std::string text;  // empty: a folder of that name
    int32_t rc;
  };
  const Case cases[] = {
      {"another video's backup file", other_record, RC_BACKUP_OTHER_VIDEO},
      {"another program's INI file", "[window]\r\nleft=10\r\n", RC_NOT_A_BACKUP_FILE},
      {"a file that does not end its first line", "36", RC_NOT_A_BACKUP_FILE},
      {"a folder of that name", "", RC_BACKUP_UNREADABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(BackupPath());
    RemoveSideFiles();
    if (c.text.empty()) {
      std::filesystem::create_directory(BackupPath());
    } else {
      WriteText(BackupPath(), c.text);
    }
    WriteText(BackupPath() + kBackupTempSuffix, "51\r\n");  // a leftover stays too
    WriteFile(video_path_, stream);
    for (const uint8_t flags : {uint8_t{0}, FLAG_LIST_HEADERS}) {
      ConversionJob job;
      job.path = video_path_;
      job.target_aspect = 2;
      job.flags = flags;
      RecordingHooks hooks;
      const int32_t rc = RewriteAspect(job, hooks, kDefaultHeaderSearchLimit);
      if (flags == 0) {
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(job.backup_path, BackupPath());
        EXPECT_TRUE(hooks.Of(HookEvent::Kind::kMatchProgress).empty());
      } else {
        EXPECT_EQ(rc, RC_DONE);
        EXPECT_TRUE(FileExists(ListPath()));
      }
      EXPECT_EQ(FirstDifference(stream, ReadFile(video_path_)), "equal");
      if (!c.text.empty()) {
        EXPECT_EQ(ReadText(BackupPath()), c.text);
      }
      EXPECT_EQ(ReadText(BackupPath() + kBackupTempSuffix), "51\r\n");
    }
  }
  std::filesystem::remove_all(BackupPath());
}

// A backup file of this video that cannot take the lines a run must append (it cannot be opened
// for writing, a write or its sync fails, a torn line cannot be cut off): no byte changes
// without its line on record, the run says the backup file failed, and the restore gives the
// original back.
TEST_F(ExistingBackupTest, NothingChangesUnrecordedWhenTheLinesCannotGoIn) {
  const Bytes stream = BareStreamOfSeven();
  struct Case {
    const char* what;
    FileOp op;
    uint64_t nth;    // of `op` on clip.ini
    bool torn_line;  // a line a power loss cut short ends the file
  };
  const Case cases[] = {
      {"not opened for writing", FileOp::kOpen, 2, false},  // the first open is the check's
      {"the write fails", FileOp::kWrite, 1, false},
      {"the sync fails", FileOp::kSync, 1, false},
      {"the torn line is not cut off", FileOp::kTruncate, 1, true},
      {"the cut is not synced", FileOp::kSync, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cut short after the second header, with the third header's line torn by a power loss.
    LayDownCutShort(stream, ConvertWhole(stream, 2), 2);
    if (c.torn_line) {
      WriteText(BackupPath(), ReadText(BackupPath()) + "61");
    }
    const std::string record = ReadText(BackupPath());
    const Bytes before = ReadFile(video_path_);
    FaultPlan plan;
    plan.Fail(c.op, "clip.ini", c.nth);
    Outcome next;
    {
      ScopedFaultPlan scope(plan);
      next = Run(1);
    }
    EXPECT_EQ(next.rc, RC_SIDE_CREATE);
    const auto contents = ReadBackupFile(BackupPath());
    ASSERT_TRUE(contents.has_value());
    const std::set<uint64_t> recorded(contents->positions.begin(), contents->positions.end());
    for (const uint64_t changed : ChangedPositions(stream, next.video)) {
      EXPECT_EQ(recorded.count(changed), 1u) << "byte " << changed << " changed unrecorded";
    }
    // The positions on record before changed again (to 1:1); the others stayed as they were.
    EXPECT_EQ(ChangedPositions(before, next.video).size(), 2u);
    EXPECT_TRUE(ReadText(BackupPath()).starts_with(record.substr(0, record.rfind('\n') + 1)));
    ExpectRestored(stream);
  }
}

}  // namespace
}  // namespace quadrel::test
