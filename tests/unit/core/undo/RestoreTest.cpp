#include "core/undo/Restore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/Engine.h"
#include "core/io/File.h"
#include "core/io/platform/LargeFile.h"
#include "core/undo/SideFiles.h"
#include "tests/support/DiskLog.h"
#include "tests/support/FaultPlan.h"
#include "tests/support/RecordingHooks.h"
#include "tests/support/StreamBuilder.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {
namespace {

// Bytes 0, 1, 2, ... so that a byte written at the wrong place shows.
Bytes Counting(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(i);
  }
  return bytes;
}

// Counting bytes with `byte` at each of `positions`: there a conversion left it.
Bytes CountingWith(size_t size, const std::vector<std::pair<uint64_t, uint8_t>>& converted) {
  Bytes bytes = Counting(size);
  for (const auto& [position, byte] : converted) {
    bytes[position] = byte;
  }
  return bytes;
}

struct Recorded {
  RestoreResult result;
  std::vector<uint64_t> started;                     // line counts given to `started`
  std::vector<std::pair<uint64_t, uint64_t>> lines;  // (line, line count) given to `line`
  size_t writes = 0;  // writes to the video, as the file layer saw them
};

Recorded Restore(const std::string& video) {
  Recorded recorded;
  RestoreCallbacks callbacks;
  callbacks.started = [&recorded](uint64_t count) { recorded.started.push_back(count); };
  callbacks.line = [&recorded](uint64_t line, uint64_t count) {
    recorded.lines.emplace_back(line, count);
  };
  DiskLog log;
  {
    ScopedDiskLog scope(log);
    recorded.result = RestoreFile(video, callbacks);
  }
  recorded.writes = log.WritesTo(video).size();
  return recorded;
}

class RestoreTest : public testing::Test {
protected:
  std::string Video() const { return dir_.File("clip.mpg"); }
  std::string Backup() const { return dir_.File("clip.ini"); }

  TempDir dir_;
};

TEST_F(RestoreTest, BackupFileIsNamedAfterTheVideoWithoutItsExtension) {
  EXPECT_EQ(BackupFilePathFor("/v/clip.mpg"), "/v/clip.ini");
  EXPECT_EQ(BackupFilePathFor("/v.d/a.b.m2v"), "/v.d/a.b.ini");
  EXPECT_EQ(BackupFilePathFor("/v.d/clip"), "/v.d/clip.ini");
  EXPECT_FALSE(BackupFilePathFor("/v/").has_value());
}

// The engine converts real files; the restore must give back the original, byte for byte, and a
// second restore must change nothing.
TEST_F(RestoreTest, ConvertThenRestoreGivesTheOriginalBack) {
  struct Case {
    const char* sample;
    int target;
  };
  // The mixed ones join encodes of different aspect codes: their headers do not all carry the
  // first one's.
  const Case cases[] = {{"dvd_ntsc_43.mpg", 3}, {"dvd_pal_169.mpg", 2}, {"es_mpeg1.m1v", 12},
                        {"mixed_pal.m2v", 2},   {"mixed3_pal.m2v", 3},  {"mixed_dvd.mpg", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string sample = SamplePath(c.sample);
    if (sample.empty()) {
      GTEST_SKIP() << "sample " << c.sample << " missing; run scripts/make-samples";
    }
    std::filesystem::remove(Backup());
    std::filesystem::copy_file(sample, Video(), std::filesystem::copy_options::overwrite_existing);
    const Bytes original = ReadFile(Video());

    RecordingHooks hooks;
    ConversionJob job;
    job.path = Video();
    job.target_aspect = c.target;
    ASSERT_EQ(RewriteAspect(job, hooks, kDefaultHeaderSearchLimit), RC_BACKUP_CREATED);
    const Bytes converted = ReadFile(Video());
    ASSERT_NE(FirstDifference(original, converted), "equal");
    const std::string backup = ReadText(Backup());

    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run == 1 ? "first restore" : "second restore");
      const Recorded r = Restore(Video());
      EXPECT_EQ(r.result.status, RestoreStatus::kRestored);
      EXPECT_EQ(FirstDifference(original, ReadFile(Video())), "equal");
      EXPECT_EQ(ReadText(Backup()), backup);  // only read
      const uint64_t lines = r.result.line_count;
      ASSERT_GE(lines, 2u);
      EXPECT_EQ(r.result.bytes_written, lines - 1);
      EXPECT_EQ(r.started, std::vector<uint64_t>{lines});
      ASSERT_EQ(r.lines.size(), lines - 1);
      for (uint64_t i = 1; i < lines; ++i) {
        EXPECT_EQ(r.lines[i - 1], std::make_pair(i, lines));
      }
    }
  }
}

TEST_F(RestoreTest, WritesTheWholeFormerByteAtEachListedPositionOnly) {
  // 0x34 where 16:9 was written over 0x24, aspect code 2 and frame-rate code 4.
  WriteFile(Video(), CountingWith(64, {{7, 0x34}, {63, 0x34}}));
  WriteText(Backup(), "36\r\n7\n63\r\n");
  const Recorded r = Restore(Video());
  EXPECT_EQ(r.result.status, RestoreStatus::kRestored);
  EXPECT_EQ(r.result.line_count, 3u);
  EXPECT_EQ(r.result.bytes_written, 2u);
  Bytes expected = Counting(64);
  expected[7] = 0x24;
  expected[63] = 0x24;  // the last byte of the video is still inside it
  EXPECT_EQ(FirstDifference(expected, ReadFile(Video())), "equal");
}

// The console keeps the video's last-write time over a restore; the window program does not.
TEST_F(RestoreTest, KeepsTheLastWriteTimeOnlyWhenAsked) {
  constexpr int64_t kOldTime = 981173045123456700;  // 2001-02-03, in whole 100 ns
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    WriteFile(Video(), CountingWith(64, {{7, 0x34}}));
    WriteText(Backup(), "36\r\n7\r\n");
    SetModificationTimeNs(Video(), kOldTime);
    const RestoreResult result = RestoreFile(Video(), {}, keep);
    EXPECT_EQ(result.status, RestoreStatus::kRestored);
    EXPECT_EQ(result.bytes_written, 1u);
    if (keep) {
      EXPECT_EQ(ModificationTimeNs(Video()), kOldTime);
    } else {
      EXPECT_NE(ModificationTimeNs(Video()), kOldTime);
    }
  }
}

// A line with its own byte gets that byte; the others get the first line's. The old form (no
// line with a second number) is the case above.
TEST_F(RestoreTest, WritesEachLinesOwnByteWhereItHasOne) {
  // Every header set to 1:1 at 25 Hz (0x13), one at frame-rate code 0 (0x10).
  WriteFile(
      Video(),
      CountingWith(64, {{7, 0x13}, {20, 0x13}, {33, 0x13}, {40, 0x13}, {50, 0x13}, {63, 0x10}}));
  // 0x33: 16:9 at 25 Hz; 0x23 (35): 4:3; 0x13 (19): 1:1; 51 as a second number changes nothing.
  WriteText(Backup(), "51\r\n7\r\n20 35\r\n33\n40 19\r\n50 51\r\n63 0\r\n");
  const Recorded r = Restore(Video());
  EXPECT_EQ(r.result.status, RestoreStatus::kRestored);
  EXPECT_EQ(r.result.line_count, 7u);
  EXPECT_EQ(r.result.bytes_written, 6u);
  Bytes expected = Counting(64);
  expected[7] = 0x33;
  expected[20] = 0x23;
  expected[33] = 0x33;
  expected[40] = 0x13;
  expected[50] = 0x33;
  expected[63] = 0x00;
  EXPECT_EQ(FirstDifference(expected, ReadFile(Video())), "equal");
}

// A conversion stopped before its first match leaves a backup file of one line.
TEST_F(RestoreTest, FirstLineOnlyWritesNothing) {
  WriteFile(Video(), Counting(64));
  WriteText(Backup(), "36\r\n");
  const Recorded r = Restore(Video());
  EXPECT_EQ(r.result.status, RestoreStatus::kRestored);
  EXPECT_EQ(r.result.line_count, 1u);
  EXPECT_EQ(r.result.bytes_written, 0u);
  EXPECT_EQ(r.started, std::vector<uint64_t>{1});
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(FirstDifference(Counting(64), ReadFile(Video())), "equal");
}

// Nothing is written unless every line of the backup file is sound, so a damaged or foreign file
// cannot put bytes where no conversion changed any, nor make the video longer.
TEST_F(RestoreTest, AnInvalidBackupFileWritesNothing) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"first line not a number", "abc\r\n7\r\n"},
      {"first line above a byte", "256\r\n7\r\n"},
      {"sound position, then garbage", "36\r\n7\r\nxyz\r\n"},
      {"negative position", "36\r\n7\r\n-8\r\n"},
      {"blank in a line", "36\r\n 7\r\n"},
      {"empty line", "36\r\n\r\n7\r\n"},
      {"position at the end of the video", "36\r\n7\r\n64\r\n"},
      {"position beyond the end", "36\r\n7\r\n1000000\r\n"},
      {"position beyond 64 bits", "36\r\n7\r\n99999999999999999999\r\n"},
      // The second number of a line: a byte after exactly one blank, nothing after it.
      {"own byte above a byte", "36\r\n7\r\n20 256\r\n"},
      {"own byte not a number", "36\r\n7\r\n20 x\r\n"},
      {"two blanks before the own byte", "36\r\n7\r\n20  35\r\n"},
      {"a blank after the own byte", "36\r\n7 35\r\n20 35 \r\n"},
      {"a blank and no own byte", "36\r\n7\r\n20 \r\n"},
      {"a third number", "36\r\n7\r\n20 35 35\r\n"},
      {"own byte on the first line", "36 35\r\n7\r\n"},
      {"sound own bytes, position beyond the end", "36\r\n7 35\r\n64 35\r\n"},
      // A position whose byte differs from its former byte outside the aspect field (the high
      // four bits) is no converted header: 20 and 52 hold frame-rate code 4 as 0x24 does, 7 does
      // not; nor does 21 as 0x23 (35).
      {"a position that is no converted header", "36\r\n20\r\n52\r\n7\r\n"},
      {"an own byte that does not fit", "36\r\n20\r\n21 35\r\n"},
      // The first line alone makes no line: it must end.
      {"a first line without its line end", "36"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Video(), Counting(64));
    WriteText(Backup(), c.text);
    const Recorded r = Restore(Video());
    EXPECT_EQ(r.result.status, RestoreStatus::kInvalidBackup);
    EXPECT_EQ(r.result.bytes_written, 0u);
    EXPECT_EQ(r.writes, 0u) << "not even a byte written over with itself";
    EXPECT_TRUE(r.started.empty());
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(FirstDifference(Counting(64), ReadFile(Video())), "equal");
    EXPECT_EQ(std::filesystem::file_size(Video()), 64u);
    EXPECT_EQ(ReadText(Backup()), c.text);
  }

  // A folder of the backup file's name exists but cannot be read.
  std::filesystem::remove(Backup());
  std::filesystem::create_directory(Backup());
  EXPECT_EQ(Restore(Video()).result.status, RestoreStatus::kInvalidBackup);
  EXPECT_EQ(FirstDifference(Counting(64), ReadFile(Video())), "equal");
}

// The video is opened first, then the backup file looked for; when both fail the missing backup
// file is what the row shows.
TEST_F(RestoreTest, MissingVideoOrBackupFile) {
  struct Case {
    const char* name;
    const char* video;   // created when not null
    const char* backup;  // created when not null
    const char* path;    // the video path given
    RestoreStatus expected;
  };
  const Case cases[] = {
      {"no backup file", "clip.mpg", nullptr, "clip.mpg", RestoreStatus::kNoBackupFile},
      {"no video", nullptr, "clip.ini", "clip.mpg", RestoreStatus::kOpenFailed},
      {"neither", nullptr, nullptr, "clip.mpg", RestoreStatus::kNoBackupFile},
      {"a folder for a video", "dir.mpg/", "dir.ini", "dir.mpg", RestoreStatus::kOpenFailed},
#ifndef _WIN32  // no file name holds '?' there
      // A name with wildcard characters is not a pattern for other files' backups.
      {"wildcard name, other file's backup", "clip?.mpg", "clipA.ini", "clip?.mpg",
       RestoreStatus::kNoBackupFile},
#endif
      {"wildcard name, own backup", "clip[1].mpg", "clip[1].ini", "clip[1].mpg",
       RestoreStatus::kRestored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.video != nullptr) {
      const std::string video = c.video;
      if (video.back() == '/') {
        std::filesystem::create_directory(dir.File(video));
      } else {
        WriteFile(dir.File(video), Counting(16));
      }
    }
    if (c.backup != nullptr) {
      WriteText(dir.File(c.backup), "36\r\n4\r\n");  // 0x04: frame-rate code 4, as 0x24
    }
    const Recorded r = Restore(dir.File(c.path));
    EXPECT_EQ(r.result.status, c.expected);
    if (c.expected != RestoreStatus::kRestored) {
      EXPECT_EQ(r.result.bytes_written, 0u);
      EXPECT_TRUE(r.started.empty());
    }
  }
}

// A failed write is reported as a failure, not as restored; the other positions are still
// restored. A read that fails while the video is checked stops the restore before any write.
TEST_F(RestoreTest, AFailedWriteIsReportedAndTheOthersStillWritten) {
  struct Case {
    const char* name;
    FileOp op;
    uint64_t nth;
    bool sticky;
    std::vector<uint64_t> restored;
    size_t lines;  // lines reported to the callback
  };
  const Case cases[] = {{"second write", FileOp::kWrite, 2, false, {10, 30}, 3},
                        {"second write and every later one", FileOp::kWrite, 2, true, {10}, 3},
                        {"sync", FileOp::kSync, 1, false, {10, 20, 30}, 3},
                        {"a read of the check", FileOp::kRead, 3, false, {}, 0}};
  // 0x3F: code 3 over the former 0xFF (code 15, frame-rate code 15).
  const Bytes converted = CountingWith(64, {{10, 0x3F}, {20, 0x3F}, {30, 0x3F}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Video(), converted);
    WriteText(Backup(), "255\r\n10\r\n20\r\n30\r\n");
    const std::string video_name = std::filesystem::path(Video()).filename().string();
    FaultPlan plan;
    if (c.sticky) {
      plan.FailFrom(c.op, video_name, c.nth);
    } else {
      plan.Fail(c.op, video_name, c.nth);
    }
    Recorded r;
    {
      ScopedFaultPlan scope(plan);
      r = Restore(Video());
    }
    EXPECT_EQ(r.result.status, RestoreStatus::kWriteFailed);
    Bytes expected = converted;
    for (const uint64_t position : c.restored) {
      expected[position] = 0xFF;
    }
    EXPECT_EQ(FirstDifference(expected, ReadFile(Video())), "equal");
    EXPECT_EQ(r.lines.size(), c.lines);
  }
}

// A backup file whose last line has no line end: the line was cut short by a power loss while
// it was written, before it was on the storage device, so its byte was never changed. The line is
// left out and the others restored; read as a position, "15" would have put 0x24 into the start
// code of the first packet.
TEST_F(RestoreTest, ALastLineWithoutItsLineEndIsLeftOut) {
  StreamBuilder s;
  s.Pack().Packet(0xE0, Concat({SequenceHeader(720, 480, 2, 4), PictureData(200)}));
  s.Pack().Packet(0xE0, Concat({SequenceHeader(720, 480, 2, 4), PictureData(200)}));
  const Bytes original = s.bytes();
  ASSERT_EQ(original[15], 0x00);
  WriteFile(Video(), original);
  RecordingHooks hooks;
  ConversionJob job;
  job.path = Video();
  job.target_aspect = 3;
  ASSERT_EQ(RewriteAspect(job, hooks, kDefaultHeaderSearchLimit), RC_BACKUP_CREATED);
  const std::string whole = ReadText(Backup());
  ASSERT_EQ(std::count(whole.begin(), whole.end(), '\n'), 3);

  for (const char* torn : {"15", "1", "15\r", "4", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(torn)));
    RewriteAspect(job, hooks, kDefaultHeaderSearchLimit);  // converted again
    WriteText(Backup(), whole + torn);
    const Recorded r = Restore(Video());
    EXPECT_EQ(r.result.status, RestoreStatus::kRestored);
    EXPECT_EQ(r.result.line_count, 3u);
    EXPECT_EQ(r.result.bytes_written, 2u);
    EXPECT_EQ(r.writes, 2u);
    EXPECT_EQ(FirstDifference(original, ReadFile(Video())), "equal");
  }

  // The same position on a whole line is read, checked against the video, and refused: 0x00 is
  // no converted 0x24. Nothing is written, the sound lines' bytes neither.
  RewriteAspect(job, hooks, kDefaultHeaderSearchLimit);
  const Bytes converted = ReadFile(Video());
  WriteText(Backup(), whole + "15\r\n");
  const Recorded r = Restore(Video());
  EXPECT_EQ(r.result.status, RestoreStatus::kInvalidBackup);
  EXPECT_EQ(r.result.bytes_written, 0u);
  EXPECT_EQ(r.writes, 0u);
  EXPECT_TRUE(r.started.empty());
  EXPECT_EQ(FirstDifference(converted, ReadFile(Video())), "equal");
}

// The check of each position against the video compares the bits outside the position's field
// only, and each kind of backup file gives the field per position.
TEST(RestoreCheck, AgreesOutsideTheFieldOnly) {
  struct Case {
    uint8_t former;
    uint8_t current;
    uint8_t field;
    bool agrees;
  };
  const Case cases[] = {
      {0x24, 0x34, kSequenceHeaderAspectField, true},  // 4:3 converted to 16:9
      {0x24, 0x24, kSequenceHeaderAspectField, true},  // not converted (yet)
      {0x24, 0xF4, kSequenceHeaderAspectField, true},
      {0x24, 0x25, kSequenceHeaderAspectField, false},  // another frame rate
      {0x24, 0x00, kSequenceHeaderAspectField, false},
      {0x5A, 0x53, 0x0F, true},  // a field in the low four bits
      {0x5A, 0x4A, 0x0F, false},
      {0x81, 0x80, 0x01, true},  // a field of one bit
      {0x81, 0x83, 0x01, false},
      {0x12, 0x34, 0x00, false},  // no field: only the same byte
      {0x12, 0x12, 0x00, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AgreesOutsideField(c.former, c.current, c.field), c.agrees)
        << std::hex << int{c.former} << " " << int{c.current} << " " << int{c.field};
  }

  // Each position with its own mask: 7 holds a 16:9 byte, 9 a byte whose low bits changed.
  TempDir dir;
  const std::string path = dir.File("clip.mpg");
  WriteFile(path, CountingWith(16, {{7, 0x34}, {9, 0x0B}}));
  auto video = File::Open(path, AccessMode::kRead);
  ASSERT_TRUE(video.has_value());
  BackupFileContents contents;
  contents.former_byte = 0x24;
  contents.positions = {7, 9};
  contents.former_bytes = {0x24, 0x08};
  contents.field_masks = {kSequenceHeaderAspectField, 0x03};
  EXPECT_EQ(CheckAgainstVideo(*video, contents), VideoCheck::kAgrees);
  contents.field_masks = {kSequenceHeaderAspectField, kSequenceHeaderAspectField};
  EXPECT_EQ(CheckAgainstVideo(*video, contents), VideoCheck::kDisagrees);
  contents.field_masks = {kSequenceHeaderAspectField, 0x03};
  contents.positions = {7, 16};  // at the end of the video
  EXPECT_EQ(CheckAgainstVideo(*video, contents), VideoCheck::kDisagrees);
}

}  // namespace
}  // namespace quadrel::test
