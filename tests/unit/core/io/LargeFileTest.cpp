/*
 * Runs the platform layer's file functions on real files in a temporary folder and checks their
 * return values, the fields of LargeFile they leave behind and the bytes on disk. Open, Create,
 * Sync, Truncate and the calls on names answer 0 for success or a match and 1 otherwise, while
 * Close answers non-zero for success and reads and writes give a count of bytes. A LargeFile
 * carries its handle, size and position from call to call, so Open or Create has to come first and
 * the order of seeks, reads and writes matters. The last test also puts a log and a fault hook
 * under the same calls to see which changes are reported.
 */
#include "core/io/platform/LargeFile.h"

#include <gtest/gtest.h>

#include "tests/support/DiskLog.h"
#include "tests/support/TestFiles.h"

namespace quadrel {
namespace {

using test::Bytes;
using test::TempDir;

TEST(LargeFile, OpenNeverCreatesAndRefusesDirectories) {
  TempDir dir;
  LargeFile file;
  EXPECT_EQ(Open(file, dir.File("missing.mpg").c_str(), AccessMode::kReadWrite), 1);
  EXPECT_EQ(Open(file, dir.File("missing.mpg").c_str(), AccessMode::kRead), 1);
  // Asked after both opens, because the one for reading and writing is the one that could have
  // created the file.
  EXPECT_FALSE(test::FileExists(dir.File("missing.mpg")));
  EXPECT_EQ(Open(file, dir.path().string().c_str(), AccessMode::kRead), 1);
  EXPECT_EQ(Open(file, dir.path().string().c_str(), AccessMode::kReadWrite), 1);
  // The same LargeFile went through four refused opens, so a handle left over from any of them, a
  // folder's included, would show here.
  EXPECT_EQ(file.handle, kInvalidHandle);
}

// The offsets lie past 2^32 = 4294967296, where 32-bit arithmetic would wrap: 4294967299 would
// come out as 3. The file is 5 GiB long but sparse, so it takes little room on disks that support
// that.
TEST(LargeFile, PositionsBeyondFourGiB) {
  TempDir dir;
  const std::string path = dir.File("big.mpg");
  test::MakeSparseFile(path, 5368709120ull);
  LargeFile file;
  ASSERT_EQ(Open(file, path.c_str(), AccessMode::kReadWrite), 0);
  EXPECT_EQ(file.size, 5368709120ull);
  EXPECT_EQ(Seek(file, 4294967296ll, SeekOrigin::kBegin), 4294967296ll);
  uint8_t buffer[16];
  EXPECT_EQ(Read(file, buffer, 16), 16u);
  // The read moves the position by what it returned: 4294967296 + 16.
  EXPECT_EQ(file.position, 4294967312ll);
  const uint8_t byte = 0x5A;
  EXPECT_EQ(Seek(file, 4294967299ll, SeekOrigin::kBegin), 4294967299ll);
  EXPECT_EQ(Write(file, &byte, 1), 1u);
  // The write has moved the OS pointer one byte on, so reading that byte back needs a new seek.
  EXPECT_EQ(Seek(file, 4294967299ll, SeekOrigin::kBegin), 4294967299ll);
  uint8_t back = 0;
  EXPECT_EQ(Read(file, &back, 1), 1u);
  EXPECT_EQ(back, 0x5A);
  EXPECT_NE(Close(file), 0);
}

TEST(LargeFile, PositionBookkeeping) {
  TempDir dir;
  const std::string path = dir.File("clip.mpg");
  Bytes bytes(200);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i);
  test::WriteFile(path, bytes);
  LargeFile file;
  ASSERT_EQ(Open(file, path.c_str(), AccessMode::kReadWrite), 0);

  // From the end: size, and a read there returns 0 and leaves the position.
  EXPECT_EQ(Seek(file, 0, SeekOrigin::kEnd), 200);
  uint8_t buffer[10];
  EXPECT_EQ(Read(file, buffer, 10), 0u);
  EXPECT_EQ(file.position, 200);

  // -3 from the current position after reading 10 bytes from the start.
  Seek(file, 0, SeekOrigin::kBegin);
  EXPECT_EQ(Read(file, buffer, 10), 10u);
  // 10 - 3 = 7: the offset counts from where the read ended.
  EXPECT_EQ(Seek(file, -3, SeekOrigin::kCurrent), 7);

  // A write does not move `position`, but the OS pointer advances.
  EXPECT_EQ(Seek(file, 100, SeekOrigin::kBegin), 100);
  const uint8_t byte = 0xEE;
  EXPECT_EQ(Write(file, &byte, 1), 1u);
  EXPECT_EQ(file.position, 100);
  // A seek from the current position starts at the OS pointer, 100 + 1 = 101, and not at
  // `position`, which still says 100. Code that writes and then relies on `position` has to seek
  // first.
  EXPECT_EQ(Seek(file, 0, SeekOrigin::kCurrent), 101);

  // A short read is not an error.
  Seek(file, 195, SeekOrigin::kBegin);
  // 200 - 195 leaves five bytes of the ten asked for, and the position advances by those five
  // only.
  EXPECT_EQ(Read(file, buffer, 10), 5u);
  EXPECT_EQ(file.position, 200);
  Close(file);
  EXPECT_EQ(test::ReadFile(path).size(), 200u);
  EXPECT_EQ(test::ReadFile(path)[100], 0xEE);
}

// Two handles on one file at once: neither open may lock the other out, and the reader sees the
// new byte while the writer is still open.
TEST(LargeFile, SharedOpeners) {
  TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, Bytes(64, 1));
  LargeFile writer, reader;
  ASSERT_EQ(Open(writer, path.c_str(), AccessMode::kReadWrite), 0);
  ASSERT_EQ(Open(reader, path.c_str(), AccessMode::kRead), 0);
  const uint8_t byte = 9;
  Seek(writer, 5, SeekOrigin::kBegin);
  ASSERT_EQ(Write(writer, &byte, 1), 1u);
  uint8_t seen[8];
  Seek(reader, 0, SeekOrigin::kBegin);
  ASSERT_EQ(Read(reader, seen, 8), 8u);
  EXPECT_EQ(seen[5], 9);
  Close(reader);
  Close(writer);
}

TEST(LargeFile, PathExists) {
  TempDir dir;
  test::WriteFile(dir.File("a.mpg"), Bytes(1));
  test::WriteFile(dir.File("clip[1].mpg"), Bytes(1));
  struct Case {
    std::string path;
    int result;
  };
  // 0 means found, and a folder counts. `*` and `?` are matched against the names in the folder,
  // but brackets are plain characters: read as a set, "clip[1].mpg" would look for "clip1.mpg",
  // which is not there, and give 1.
  const Case cases[] = {
      {dir.File("a.mpg"), 0}, {dir.path().string(), 0},   {dir.File("*.mpg"), 0},
      {dir.File("*.m2v"), 1}, {dir.File("missing"), 1},   {dir.File("clip[1].mpg"), 0},
      {dir.File("?.mpg"), 0}, {dir.File("nothere/*"), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathExists(c.path.c_str()), c.result) << c.path;
  }
}

TEST(LargeFile, NameExistsTakesWildcardsLiterally) {
  TempDir dir;
  test::WriteFile(dir.File("clip1.ini"), Bytes(1));
  EXPECT_EQ(NameExists(dir.File("clip1.ini").c_str()), 0);
  EXPECT_EQ(NameExists(dir.path().string().c_str()), 0);
  // As a pattern this would match clip1.ini; the 1 shows that the name is looked up as it stands.
  EXPECT_EQ(NameExists(dir.File("clip?.ini").c_str()), 1);
  EXPECT_EQ(NameExists(dir.File("*.ini").c_str()), 1);
  EXPECT_EQ(NameExists(dir.File("clip2.ini").c_str()), 1);
}

// Create empties a file that is already there. Without that, the four new bytes would be followed
// by the rest of the old text, "content".
TEST(LargeFile, CreateTruncatesAndSyncs) {
  TempDir dir;
  const std::string path = dir.File("side.ini");
  test::WriteText(path, "old content");
  LargeFile file;
  ASSERT_EQ(Create(file, path.c_str()), 0);
  EXPECT_EQ(Write(file, "36\r\n", 4), 4u);
  EXPECT_EQ(Sync(file), 0);
  Close(file);
  EXPECT_EQ(test::ReadText(path), "36\r\n");
  EXPECT_EQ(RemoveFile(path.c_str()), 0);
  EXPECT_EQ(RemoveFile(path.c_str()), 1);
}

// The recording seam hears every operation that changes the disk, with its file, position and
// bytes, in order; and a failed operation not at all.
TEST(LargeFile, RecordingSeamHearsEveryChange) {
  TempDir dir;
  const std::string temp = dir.File("clip.ini.tmp");
  const std::string backup = dir.File("clip.ini");
  const std::string video = dir.File("clip.mpg");
  test::WriteFile(video, Bytes(16));
  test::DiskLog log;
  {
    // The log listens while this scope lives, so the video written above it is not in the list.
    test::ScopedDiskLog scope(log);
    LargeFile side;
    ASSERT_EQ(Create(side, temp.c_str()), 0);
    EXPECT_EQ(Write(side, "36\r\n", 4), 4u);  // at the file pointer: 0
    EXPECT_EQ(WriteAt(side, 4, "2063\r\n4111\r\n", 12), 12u);
    // The two writes made 4 + 12 = 16 bytes; this cuts the last six off.
    EXPECT_EQ(Truncate(side, 10), 0);
    EXPECT_EQ(Sync(side), 0);
    EXPECT_EQ(RenameFile(temp.c_str(), backup.c_str()), 0);
    EXPECT_EQ(SyncFolderOf(backup.c_str()), 0);
    LargeFile file;
    ASSERT_EQ(Open(file, video.c_str(), AccessMode::kReadWrite), 0);
    EXPECT_EQ(WriteAt(file, 11, "\x34", 1), 1u);
    // Only writes and syncs fail from here on; the hook names no file, so it is taken off again
    // before the rest goes on.
    SetFileFaultHook([](FileOp op) { return op == FileOp::kWrite || op == FileOp::kSync; });
    EXPECT_EQ(WriteAt(file, 12, "\x34", 1), 0u);  // failed: not heard
    EXPECT_EQ(Sync(file), 1);
    SetFileFaultHook(nullptr);
    Close(file);
    Close(side);
    EXPECT_EQ(RemoveFile(backup.c_str()), 0);
  }
  EXPECT_EQ(RemoveFile(video.c_str()), 0);  // after the log: not heard

  const std::vector<test::DiskOp> ops = log.ops();
  const std::vector<std::string> paths = test::PathsOf(ops);
  std::vector<std::string> described;
  for (size_t i = 0; i < ops.size(); ++i) {
    described.push_back(test::Describe(ops[i], paths[i]));
  }
  const std::vector<std::string> expected = {
      "create " + temp,
      "write 4 bytes at 0 to " + temp,
      "write 12 bytes at 4 to " + temp,
      "truncate " + temp + " to 10",
      "sync " + temp,
      "rename " + temp + " to " + backup,
      "sync folder " + dir.path().string(),
      "open " + video,
      "write 1 byte at 11 to " + video,
      "close " + video,
      "close " + backup,  // the file keeps its handle under its new name
      "remove " + backup,
  };
  EXPECT_EQ(described, expected);
  // Stops the test if the count is wrong, since the entries 2 and 8 are indexed below.
  ASSERT_EQ(ops.size(), expected.size());
  EXPECT_EQ(std::string(ops[2].bytes.begin(), ops[2].bytes.end()), "2063\r\n4111\r\n");
  EXPECT_EQ(ops[8].bytes, Bytes{0x34});
  // One of the two writes to the video: the failed one left no entry.
  EXPECT_EQ(log.WritesTo(video).size(), 1u);
}

}  // namespace
}  // namespace quadrel
