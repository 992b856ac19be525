#include "core/io/File.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/support/TestFiles.h"

namespace quadrel {
namespace {

using test::Bytes;

TEST(File, OpenAnswersTheRightWayRound) {
  test::TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, {1, 2, 3, 4, 5});
  struct Case {
    std::string path;
    bool opens;
    FileErrorKind kind;  // when it does not
  };
  const Case cases[] = {{path, true, FileErrorKind::kFailed},
                        {dir.File("missing.mpg"), false, FileErrorKind::kNotFound},
                        {dir.path().string(), false, FileErrorKind::kNotRegularFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto file = File::Open(c.path, AccessMode::kRead);
    EXPECT_EQ(file.has_value(), c.opens);
    if (file) {
      EXPECT_TRUE(file->is_open());
      EXPECT_EQ(file->size(), 5u);
    } else {
      EXPECT_EQ(file.error().kind, c.kind);
    }
  }
}

TEST(File, PositionedReadsAndWrites) {
  test::TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, {1, 2, 3, 4, 5});
  auto file = File::Open(path, AccessMode::kReadWrite);
  ASSERT_TRUE(file);
  uint8_t bytes[8] = {};
  EXPECT_EQ(file->ReadAt(3, bytes, 8), 2u);  // fewer at the end of the file
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(file->ReadAt(5, bytes, 1), 0u);
  const uint8_t byte = 0x99;
  EXPECT_TRUE(file->WriteAt(1, &byte, 1));
  EXPECT_TRUE(file->Sync());
  EXPECT_EQ(file->CurrentSize(), 5u);
  EXPECT_TRUE(file->Close());
  EXPECT_FALSE(file->is_open());
  EXPECT_FALSE(file->WriteAt(1, &byte, 1));  // closed: nothing is written
  EXPECT_EQ(test::ReadFile(path), (Bytes{1, 0x99, 3, 4, 5}));
}

// The owner closes: a moved-from File holds nothing, the moved-to one closes at its end, and an
// assignment closes what the target held.
TEST(File, MovesAndClosesOnce) {
  test::TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, {1, 2, 3});
  auto first = File::Open(path, AccessMode::kRead);
  ASSERT_TRUE(first);
  File moved = std::move(*first);
  EXPECT_FALSE(first->is_open());
  EXPECT_TRUE(moved.is_open());
  auto second = File::Open(path, AccessMode::kRead);
  ASSERT_TRUE(second);
  moved = std::move(*second);
  uint8_t byte = 0;
  EXPECT_EQ(moved.ReadAt(2, &byte, 1), 1u);
  EXPECT_EQ(byte, 3);
  EXPECT_TRUE(first->Close());  // nothing open: nothing to refuse
}

TEST(File, KeepLastWriteTimeAroundAChange) {
  test::TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, {1, 2, 3});
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    auto file = File::Open(path, AccessMode::kReadWrite);
    ASSERT_TRUE(file);
    // A day before the file's own time, in the platform's units (seconds on POSIX, 100 ns
    // units since 1601 on Windows, where a time before 1970 may not be storable at all).
#ifdef _WIN32
    constexpr int64_t kDay = 86400LL * 10000000LL;
#else
    constexpr int64_t kDay = 86400;
#endif
    const std::optional<FileTime> created = file->LastWriteTime();
    ASSERT_TRUE(created);
    const FileTime old_time{created->seconds - kDay, 0};
    ASSERT_TRUE(file->SetLastWriteTime(old_time));
    const int result = KeepLastWriteTime(*file, keep, [&] {
      const uint8_t byte = 7;
      EXPECT_TRUE(file->WriteAt(0, &byte, 1));
      return 42;
    });
    EXPECT_EQ(result, 42);
    const std::optional<FileTime> now = file->LastWriteTime();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->seconds == old_time.seconds, keep);
  }
}

}  // namespace
}  // namespace quadrel
