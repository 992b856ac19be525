#include "core/io/ByteSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/File.h"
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

}  // namespace
}  // namespace quadrel
