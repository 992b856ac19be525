#include "core/io/ByteSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/io/File.h"
#include "core/io/platform/FileView.h"
#include "tests/support/FaultPlan.h"
#include "tests/support/TestFiles.h"

namespace quadrel {
namespace {

using test::Bytes;

constexpr size_t kBlock = 1048576;

Bytes Numbered(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  }
  return bytes;
}

// The bytes a walk-like sequence of requests gets: views that run on, jumps into the next block
// and beyond it, single bytes and copies across blocks.
std::vector<uint8_t> Walk(ByteSource& source) {
  std::vector<uint8_t> seen;
  const auto view = [&](uint64_t position, uint64_t max) {
    const auto bytes = source.View(position, max);
    seen.insert(seen.end(), bytes.begin(), bytes.end());
    seen.push_back(static_cast<uint8_t>(bytes.size() & 0xFF));
  };
  view(0, 100);
  view(kBlock - 10, 1000);      // the rest of the first block
  view(kBlock, 64);             // the block read ahead, at its start
  view(2 * kBlock + 5000, 10);  // inside the next one
  view(4 * kBlock + 3, 10);     // beyond the block read ahead
  seen.push_back(static_cast<uint8_t>(source.ByteAt(4 * kBlock + 2) & 0xFF));
  uint8_t copied[3000];
  seen.push_back(static_cast<uint8_t>(source.Copy(5 * kBlock - 1000, copied, sizeof copied)));
  seen.insert(seen.end(), copied, copied + sizeof copied);
  view(6 * kBlock - 1, 10);  // at and past the end of the file
  view(6 * kBlock, 10);
  return seen;
}

TEST(ByteSource, ReadAheadGivesTheSameAnswers) {
  test::TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, Numbered(6 * kBlock));
  std::vector<uint8_t> answers[2];
  for (const bool read_ahead : {false, true}) {
    SCOPED_TRACE(read_ahead);
    auto file = File::Open(path, AccessMode::kRead);
    ASSERT_TRUE(file);
    ByteSource source(*file, file->size(), kBlock, read_ahead);
    ASSERT_TRUE(source.Allocate());
    answers[read_ahead] = Walk(source);
    EXPECT_FALSE(source.failed());
  }
  EXPECT_EQ(answers[0], answers[1]);
}

// The second read of the file is the block read ahead (or, without read-ahead, the same block read
// when asked for): when it fails, the first block still reads and the second fails the source.
TEST(ByteSource, AFailedReadAheadFailsWhenItsBytesAreAskedFor) {
  test::TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, Numbered(3 * kBlock));
  for (const bool read_ahead : {false, true}) {
    SCOPED_TRACE(read_ahead);
    test::FaultPlan plan;
    plan.Fail(FileOp::kRead, "clip.mpg", 2);
    test::ScopedFaultPlan scope(plan);  // before the open: it notes the file's name
    auto file = File::Open(path, AccessMode::kRead);
    ASSERT_TRUE(file);
    ByteSource source(*file, file->size(), kBlock, read_ahead);
    ASSERT_TRUE(source.Allocate());
    EXPECT_EQ(source.View(0, 10).size(), 10u);
    EXPECT_EQ(source.View(kBlock - 5, 10).size(), 5u);
    EXPECT_FALSE(source.failed());
    EXPECT_TRUE(source.View(kBlock + 7, 10).empty());
    EXPECT_TRUE(source.failed());
    EXPECT_EQ(source.ByteAt(2 * kBlock), -1);
  }
}

// Mapped windows of one page (rounded up to the platform's unit), 64 KiB, 1 MiB and 4 MiB, with
// blocks of a MiB or of 4 KiB handed on at a time: the same answers as reads.
TEST(ByteSource, MappedWindowsGiveTheSameAnswersAsReads) {
  test::TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, Numbered(6 * kBlock));
  auto file = File::Open(path, AccessMode::kRead);
  ASSERT_TRUE(file);
  ByteSource reads(*file, file->size(), kBlock);
  ASSERT_TRUE(reads.Allocate());
  const std::vector<uint8_t> read_answers = Walk(reads);
  for (const size_t window : {size_t{4096}, size_t{65536}, kBlock, 4 * kBlock}) {
    for (const size_t block : {kBlock, size_t{4096}}) {
      SCOPED_TRACE(testing::Message() << "window " << window << ", block " << block);
      ByteSource source(*file, file->size(), ReadSettings{block, false, window});
      ASSERT_TRUE(source.Allocate());
      EXPECT_TRUE(source.mapped());
      if (block == kBlock) {
        EXPECT_EQ(Walk(source), read_answers);
      }
      // Never more than a block, nor past the window's end, at a time; all of it in the end.
      const size_t unit = ViewGranularity();
      const size_t whole_window = std::max(unit, (window + unit - 1) / unit * unit);
      std::vector<uint8_t> all;
      for (uint64_t at = 0; at < file->size();) {
        const auto view = source.View(at);
        ASSERT_FALSE(view.empty()) << at;
        EXPECT_LE(view.size(), std::min(block, whole_window));
        all.insert(all.end(), view.begin(), view.end());
        at += view.size();
      }
      EXPECT_EQ(all, Numbered(6 * kBlock));
      EXPECT_FALSE(source.failed());
      EXPECT_TRUE(source.mapped());
    }
  }
}

// A mapping the system refuses: the source reads from there on and answers as before.
TEST(ByteSource, ARefusedMappingIsReadInstead) {
  test::TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, Numbered(6 * kBlock));
  for (const uint64_t refused : {uint64_t{1}, uint64_t{3}}) {
    SCOPED_TRACE(refused);
    test::FaultPlan plan;
    plan.Fail(FileOp::kMap, "clip.mpg", refused);
    test::ScopedFaultPlan scope(plan);
    auto file = File::Open(path, AccessMode::kRead);
    ASSERT_TRUE(file);
    ByteSource reads(*file, file->size(), kBlock);
    ASSERT_TRUE(reads.Allocate());
    ByteSource source(*file, file->size(), ReadSettings{kBlock, true, kBlock});
    ASSERT_TRUE(source.Allocate());
    EXPECT_EQ(Walk(source), Walk(reads));
    EXPECT_FALSE(source.mapped());
    EXPECT_FALSE(source.failed());
    EXPECT_EQ(plan.Seen(FileOp::kMap, "clip.mpg"), refused);
  }
}

// The file cut shorter under a mapped window (by another program): the bytes up to the cut read
// as they are, the rest of the page holding the new end as zeros, and the first page beyond it,
// which would end the process, as zeros too; from there on the source has failed. (Windows refuses
// to cut a file under a mapped window: there the bytes stay.)
TEST(ByteSource, AWindowCutShortFailsTheSource) {
  test::TempDir dir;
  const std::string path = dir.File("clip.mpg");
  const test::Bytes bytes = Numbered(3 * kBlock);
  test::WriteFile(path, bytes);
  auto file = File::Open(path, AccessMode::kRead);
  ASSERT_TRUE(file);
  ByteSource source(*file, file->size(), ReadSettings{kBlock, false, 2 * kBlock});
  ASSERT_TRUE(source.Allocate());
  const auto window = source.View(0);
  ASSERT_EQ(window.size(), kBlock);
  EXPECT_EQ(window[100001], bytes[100001]);
  std::error_code error;
  std::filesystem::resize_file(path, 100000, error);
  const bool cut = !error;
  std::vector<uint8_t> seen(window.begin(), window.end());  // touches every page of the block
  if (!cut) {
    EXPECT_TRUE(seen == test::Bytes(bytes.begin(), bytes.begin() + kBlock));
    EXPECT_FALSE(source.failed());
    return;
  }
  EXPECT_TRUE(std::equal(seen.begin(), seen.begin() + 100000, bytes.begin()));
  EXPECT_TRUE(std::all_of(seen.begin() + 100000, seen.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(source.failed());
  EXPECT_TRUE(source.View(kBlock).empty());
  EXPECT_EQ(source.ByteAt(2 * kBlock + 5), -1);
  uint8_t out[4];
  EXPECT_EQ(source.CopyAside(10, out, 4), 0u);
}

}  // namespace
}  // namespace quadrel
