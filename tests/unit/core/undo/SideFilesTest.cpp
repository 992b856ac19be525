#include "core/undo/SideFiles.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/io/platform/LargeFile.h"
#include "core/mpeg/HeaderListLine.h"
#include "tests/support/FaultPlan.h"
#include "tests/support/TestFiles.h"

namespace quadrel {
namespace {

using test::TempDir;
using namespace std::string_literals;

TEST(SideFiles, BuildSideFilePath) {
  struct Case {
    const char* video;
    const char* base;  // nullptr: no usable name
  };
  const Case cases[] = {
      {"/video/clip.mpg", "/video/clip"},
      {"/video/a.b.m2v", "/video/a.b"},
      {"/my.dir/clip", "/my.dir/clip"},  // a dot in a directory never counts
      {"/my.dir/sub/clip", "/my.dir/sub/clip"},
      {"clip.mpg", "clip"},
      {"./clip.mpg", "./clip"},
      {"clip.", "clip"},
      {"/video/.mpg", "/video/"},  // the name is all extension: the folder stays
      {".mpg", nullptr},           // ... but with no folder the name would be empty
      {"", nullptr},
      {"/video/", nullptr},  // a folder, no file name
#ifdef _WIN32
      {"D:\\video\\clip.mpg", "D:\\video\\clip"},
      {"D:\\video\\a.b.m2v", "D:\\video\\a.b"},
      {"D:\\my.dir\\clip", "D:\\my.dir\\clip"},
      {"D:clip.mpg", "D:clip"},
      {"D:\\video\\", nullptr},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video);
    const auto base = BuildSideFilePath(c.video);
    if (c.base == nullptr) {
      EXPECT_FALSE(base.has_value());
    } else {
      ASSERT_TRUE(base.has_value());
      EXPECT_EQ(*base, c.base);
    }
  }
  EXPECT_FALSE(BuildSideFilePath(std::string("/v/a\0b.mpg", 10)).has_value());
}

TEST(SideFiles, FormatHeaderListLine) {
  const std::array<uint8_t, 4> header = {0x2d, 0x01, 0xe0, 0x24};
  const uint8_t same[] = {0x2d, 0x01, 0xe0, 0x24};
  const uint8_t other[] = {0x80, 0x01, 0xe0, 0x24};  // a packet header's byte before the split
  EXPECT_EQ(FormatHeaderListLine(2063, header, same), "        2063 0000080f 2d 01 e0 24 (-)");
  EXPECT_EQ(FormatHeaderListLine(2063, header, other), "        2063 0000080f 2d 01 e0 24 (*)");
  // Fewer than four bytes of the buffer end at the matched byte.
  EXPECT_EQ(FormatHeaderListLine(2, header, std::span<const uint8_t>(same + 1, 3)),
            "           2 00000002 2d 01 e0 24 (*)");
  // Wider than the columns: printed in full.
  EXPECT_EQ(FormatHeaderListLine(5000000000000ull, header, same),
            "5000000000000 48c27395000 2d 01 e0 24 (-)");
}

TEST(SideFiles, BackupFileExampleAndReadBack) {
  TempDir dir;
  const std::string path = dir.File("clip.ini");
  const std::string temp = dir.File("clip.ini.tmp");
  {
    BackupFileWriter writer;
    ASSERT_TRUE(writer.Create(path, 36));
    // Until its first positions are on the device the file has its temporary name.
    EXPECT_FALSE(test::FileExists(path));
    EXPECT_EQ(test::ReadText(temp), "36\r\n");
    writer.AppendPosition(2063, 36);
    writer.AppendPosition(4111, 36);
    EXPECT_EQ(test::ReadText(temp), "36\r\n");  // queued, not written
    EXPECT_EQ(writer.Commit(), 2u);
    EXPECT_EQ(test::ReadText(path), "36\r\n2063\r\n4111\r\n");
    EXPECT_FALSE(test::FileExists(temp));
    writer.AppendPosition(8207, 36);
    EXPECT_EQ(writer.Commit(), 1u);
    EXPECT_EQ(writer.Commit(), 0u);  // nothing queued
    EXPECT_TRUE(writer.Finish());
    EXPECT_FALSE(writer.removed());
    EXPECT_EQ(writer.positions_written(), 3u);
  }
  EXPECT_EQ(test::ReadText(path), "36\r\n2063\r\n4111\r\n8207\r\n");
  const auto contents = ReadBackupFile(path);
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(contents->former_byte, 36);
  EXPECT_EQ(contents->positions, (std::vector<uint64_t>{2063, 4111, 8207}));
  EXPECT_EQ(contents->former_bytes, (std::vector<uint8_t>{36, 36, 36}));
}

// A 16:9 programme at 25 Hz (byte 0x33, 51) with 4:3 (0x23, 35) and 1:1 (0x13, 19) parts: only
// the headers whose byte differs from the first line's get it as a second number.
TEST(SideFiles, BackupFileKeepsEachDifferingHeadersOwnByte) {
  TempDir dir;
  const std::string path = dir.File("clip.ini");
  const std::string expected = "51\r\n7\r\n2063 35\r\n4111\r\n6159 19\r\n8207 35\r\n";
  {
    BackupFileWriter writer;
    ASSERT_TRUE(writer.Create(path, 51));
    writer.AppendPosition(7, 51);
    writer.AppendPosition(2063, 35);
    writer.AppendPosition(4111, 51);
    writer.AppendPosition(6159, 19);
    writer.AppendPosition(8207, 35);
    EXPECT_EQ(writer.Commit(), 5u);
    EXPECT_EQ(writer.positions_written(), 5u);
    EXPECT_TRUE(writer.Finish());
  }
  EXPECT_EQ(test::ReadText(path), expected);
  const auto contents = ReadBackupFile(path);
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(contents->former_byte, 51);
  EXPECT_EQ(contents->positions, (std::vector<uint64_t>{7, 2063, 4111, 6159, 8207}));
  EXPECT_EQ(contents->former_bytes, (std::vector<uint8_t>{51, 35, 51, 19, 35}));
}

TEST(SideFiles, BackupFileWithoutPositionsIsRemoved) {
  TempDir dir;
  const std::string path = dir.File("clip.ini");
  {
    BackupFileWriter writer;
    ASSERT_TRUE(writer.Create(path, 51));
    EXPECT_EQ(test::ReadText(path + ".tmp"), "51\r\n");
    writer.AppendPosition(2063, 51);  // queued only: dropped at the end
  }                                   // ended by its destructor
  EXPECT_FALSE(test::FileExists(path));
  EXPECT_FALSE(test::FileExists(path + ".tmp"));
}

// Each step of the way failing: the file is never left under its own name without the positions
// the answer counts, and never as a temporary file.
TEST(SideFiles, BackupFileWriterFailures) {
  struct Case {
    const char* name;
    FileOp op;
    std::string file;
    bool created;
    size_t committed;
    std::optional<std::string> backup;  // the backup file's text afterwards, if it is there
  };
  const Case cases[] = {
      {"not created", FileOp::kCreate, "clip.ini.tmp", false, 0, std::nullopt},
      {"first line not written", FileOp::kWrite, "clip.ini.tmp", false, 0, std::nullopt},
      {"lines not written", FileOp::kWrite, "clip.ini.tmp", true, 0, std::nullopt},
      {"lines not synced", FileOp::kSync, "clip.ini.tmp", true, 0, std::nullopt},
      {"not renamed", FileOp::kRename, "clip.ini.tmp", true, 0, std::nullopt},
      // Renamed, but the folder not synced: the positions may be lost, so no byte may change.
      {"folder not synced", FileOp::kSync, "", true, 0, "36\r\n2063\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("clip.ini");
    // The second write to the temporary file is the positions' (the first, its first line); the
    // folder's sync is the sync of a file named as the folder.
    const uint64_t nth = std::string(c.name) == "lines not written" ? 2 : 1;
    test::FaultPlan plan;
    plan.Fail(c.op, c.file.empty() ? dir.path().filename().string() : c.file, nth);
    size_t committed = 0;
    bool created = false;
    {
      test::ScopedFaultPlan scope(plan);
      BackupFileWriter writer;
      created = writer.Create(path, 36);
      if (created) {
        writer.AppendPosition(2063, 36);
        committed = writer.Commit();
        writer.AppendPosition(4111, 36);
        EXPECT_EQ(writer.Commit(), 0u);  // nothing more after a failure
      }
    }
    EXPECT_EQ(created, c.created);
    EXPECT_EQ(committed, c.committed);
    EXPECT_EQ(test::FileExists(path) ? std::optional(test::ReadText(path)) : std::nullopt,
              c.backup);
    EXPECT_FALSE(test::FileExists(path + ".tmp"));
  }
}

// A temporary file left by a conversion killed (or cut by a power loss) before its first commit is
// replaced, or removed when the backup file exists; a file of that name that is not such a
// leftover is never touched.
TEST(SideFiles, LeftoverTemporaryFile) {
  struct Case {
    const char* name;
    std::string temp_text;
    bool created;
    bool removed;
  };
  const Case cases[] = {
      {"first line only", "36\r\n", true, true},
      {"first line and a torn position", "36\r\n20", true, true},
      // Cut by a power loss: zeros where the first line never landed, or after it.
      {"zeros for the first line", "\0\0\0\0"s + "2063\r\n", true, true},
      {"zeros after the first line", "36\r\n"s + std::string(64, '\0'), true, true},
      {"positions with their own bytes", "36\r\n2063 35\r\n40", true, true},
      {"someone else's file", "notes for clip\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("clip.ini");
    test::WriteText(path + ".tmp", c.temp_text);
    EXPECT_EQ(RemoveLeftoverBackupTemp(path), c.removed);
    EXPECT_EQ(test::FileExists(path + ".tmp"), !c.removed);
    test::WriteText(path + ".tmp", c.temp_text);
    BackupFileWriter writer;
    EXPECT_EQ(writer.Create(path, 51), c.created);
    if (!c.created) {
      EXPECT_EQ(test::ReadText(path + ".tmp"), c.temp_text);
      continue;
    }
    writer.AppendPosition(7, 51);
    writer.AppendPosition(2063, 35);
    EXPECT_EQ(writer.Commit(), 2u);
    EXPECT_EQ(test::ReadText(path), "51\r\n7\r\n2063 35\r\n");
  }
}

TEST(SideFiles, ReadBackupFileIsStrict) {
  struct Case {
    std::string text;
    bool ok;
    uint8_t former_byte;
    std::vector<uint64_t> positions;
    std::vector<uint8_t> former_bytes;
    std::vector<uint8_t> field_masks = {};  // empty: the aspect code's four bits everywhere
  };
  const Case cases[] = {
      {"36\r\n2063\r\n4111\r\n", true, 36, {2063, 4111}, {36, 36}},
      {"36\n2063\n4111\n", true, 36, {2063, 4111}, {36, 36}},      // LF alone
      {"36\r\n2063\n4111\r\n", true, 36, {2063, 4111}, {36, 36}},  // mixed
      {"51\r\n", true, 51, {}, {}},  // a conversion that matched nothing
      {"255\r\n9223372036854775807\r\n", true, 255, {9223372036854775807ull}, {255}},
      // A position with its header's own byte after one blank.
      {"51\r\n7\r\n2063 35\r\n4111\r\n", true, 51, {7, 2063, 4111}, {51, 35, 51}},
      {"51\n7 0\n8 255\n9 51\n", true, 51, {7, 8, 9}, {0, 255, 51}},
      {"36\r\n9223372036854775807 255\r\n", true, 36, {9223372036854775807ull}, {255}},
      {"", false, 0, {}, {}},
      {"\r\n", false, 0, {}, {}},
      {"256\r\n", false, 0, {}, {}},  // not a byte
      {"-1\r\n", false, 0, {}, {}},
      {"36\r\n2063\r\n\r\n", false, 0, {}, {}},  // an empty line
      {"36\r\n\r\n2063\r\n", false, 0, {}, {}},
      {"36\r\n 2063\r\n", false, 0, {}, {}},
      {"36\r\n2063 \r\n", false, 0, {}, {}},
      {"36\r\n20x3\r\n", false, 0, {}, {}},
      {"36\r\n+2063\r\n", false, 0, {}, {}},
      {"36\r2063\r\n", false, 0, {}, {}},                   // a CR without its LF
      {"36\r\n9223372036854775808\r\n", false, 0, {}, {}},  // beyond a signed 64-bit position
      {"36\r\n99999999999999999999999\r\n", false, 0, {}, {}},
      {"36\r\n123 256\r\n", false, 0, {}, {}},  // not a byte
      {"36\r\n123 1000\r\n", false, 0, {}, {}},
      {"36\r\n123 x\r\n", false, 0, {}, {}},
      {"36\r\n123 -1\r\n", false, 0, {}, {}},
      {"36\r\n123 +35\r\n", false, 0, {}, {}},
      {"36\r\n123  35\r\n", false, 0, {}, {}},  // two blanks
      {"36\r\n123 35 \r\n", false, 0, {}, {}},  // a trailing blank
      {"36\r\n123 \r\n", false, 0, {}, {}},
      {"36\r\n 123 35\r\n", false, 0, {}, {}},
      // H.264: every line with its own byte and the bits of aspect_ratio_idc in it.
      {"36\r\n123 35 7\r\n", true, 36, {123}, {35}, {7}},
      {"14\r\n1010 14 255\r\n2000 200 31\r\n2001 3 224\r\n",
       true,
       14,
       {1010, 2000, 2001},
       {14, 200, 3},
       {255, 31, 224}},
      {"36\r\n123 35 0\r\n", false, 0, {}, {}},  // no bits
      {"36\r\n123 35 256\r\n", false, 0, {}, {}},
      {"36\r\n123 35 7 1\r\n", false, 0, {}, {}},  // a fourth number
      {"36\r\n123 35  7\r\n", false, 0, {}, {}},
      {"36\r\n123 35 7 \r\n", false, 0, {}, {}},
      {"36\r\n123\t35\r\n", false, 0, {}, {}},
      {"36\r\n9223372036854775808 35\r\n", false, 0, {}, {}},
      {"36 35\r\n123\r\n", false, 0, {}, {}},  // the first line holds one number only
      {"36\r\n2063\r\n4111 35 \r\n", false, 0, {}, {}},
      // What follows the last line end is a line never finished (a write torn by a power loss):
      // its byte was never changed, so it is left out, whatever it holds. A line with its line
      // end must parse.
      {"36\r\n2092\r\n67625\r\n15", true, 36, {2092, 67625}, {36, 36}},
      {"36\r\n2063\n4111", true, 36, {2063}, {36}},
      {"36\r\n2063\r", true, 36, {}, {}},
      {"36\r\n123 35\r", true, 36, {}, {}},
      {"36\r\n123 35 ", true, 36, {}, {}},
      {"36\r\n7\r\n12\r3", true, 36, {7}, {36}},
      {"36\r\n7\r\n\0\0\0\0"s, true, 36, {7}, {36}},  // the end of a file the data never reached
      {"36\r\n7\r\n1234567890123456789012345678901234567890123", true, 36, {7}, {36}},
      {"36", false, 0, {}, {}},  // no whole first line
      {"3", false, 0, {}, {}},
      {"36\r\n12\r3\r\n", false, 0, {}, {}},
      {"36\r\n7\r\n\0\0\r\n"s, false, 0, {}, {}},
  };
  TempDir dir;
  const std::string path = dir.File("clip.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    test::WriteText(path, c.text);
    const auto contents = ReadBackupFile(path);
    ASSERT_EQ(contents.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(contents->former_byte, c.former_byte);
      EXPECT_EQ(contents->positions, c.positions);
      EXPECT_EQ(contents->former_bytes, c.former_bytes);
      EXPECT_EQ(contents->field_masks,
                c.field_masks.empty()
                    ? std::vector<uint8_t>(c.positions.size(), kSequenceHeaderAspectField)
                    : c.field_masks);
      // Where a line appended would go: after the last line end, whatever follows it.
      EXPECT_EQ(contents->length, c.text.rfind('\n') + 1);
    } else {
      EXPECT_EQ(ReadBackupRecord(path).error(), BackupReadError::kMalformed);
    }
  }
  for (const std::string& unreadable : {dir.File("missing.ini"), dir.path().string()}) {
    EXPECT_FALSE(ReadBackupFile(unreadable).has_value());
    EXPECT_EQ(ReadBackupRecord(unreadable).error(), BackupReadError::kUnreadable);
  }
}

TEST(SideFiles, ReadBackupFileReportsAFailedRead) {
  TempDir dir;
  const std::string path = dir.File("clip.ini");
  test::WriteText(path, "36\r\n2063\r\n");
  SetFileFaultHook([](FileOp op) { return op == FileOp::kRead; });
  const auto contents = ReadBackupRecord(path);
  SetFileFaultHook(nullptr);
  ASSERT_FALSE(contents.has_value());
  EXPECT_EQ(contents.error(), BackupReadError::kUnreadable);
}

TEST(SideFiles, HeaderListFileIsCreatedAnew) {
  TempDir dir;
  const std::string path = dir.File("clip.txt");
  test::WriteText(path, "an older, longer listing that must not survive\r\n");
  {
    HeaderListWriter writer;
    ASSERT_TRUE(writer.Create(path, "/video/clip.mpg", kSequenceHeaderListTitle));
    EXPECT_TRUE(writer.AppendLine("        2063 0000080f 2d 01 e0 24 (-)"));
  }
  EXPECT_EQ(test::ReadText(path),
            "/video/clip.mpg sequence header list\r\n"
            "        2063 0000080f 2d 01 e0 24 (-)\r\n");
}

// A long listing is written in blocks, whole; a block that cannot be written is reported, by the
// line that fills it or by the close that writes the last one.
TEST(SideFiles, HeaderListWrittenInBlocks) {
  TempDir dir;
  const std::string path = dir.File("clip.txt");
  const std::string line = "        2063 0000080f 2d 01 e0 24 (-)";
  const size_t lines = 2 * HeaderListWriter::kListBlockBytes / line.size() + 7;
  std::string expected = "/video/clip.mpg sequence header list\r\n";
  {
    test::FaultPlan plan;
    test::ScopedFaultPlan scoped(plan);
    HeaderListWriter writer;
    ASSERT_TRUE(writer.Create(path, "/video/clip.mpg", kSequenceHeaderListTitle));
    for (size_t i = 0; i < lines; ++i) {
      ASSERT_TRUE(writer.AppendLine(line));
      expected += line + "\r\n";
    }
    EXPECT_TRUE(writer.Close());
    EXPECT_LE(plan.Seen(FileOp::kWrite, "clip.txt"), 4u);  // the title and three blocks
  }
  EXPECT_EQ(test::ReadText(path), expected);

  for (const size_t failing_write : {size_t{2}, size_t{3}}) {
    SCOPED_TRACE(failing_write);
    test::FaultPlan plan;
    plan.Fail(FileOp::kWrite, "clip.txt", failing_write);
    test::ScopedFaultPlan scoped(plan);
    HeaderListWriter writer;
    ASSERT_TRUE(writer.Create(path, "/video/clip.mpg", kSequenceHeaderListTitle));
    bool appended = true;
    for (size_t i = 0; i < lines; ++i) {
      appended = writer.AppendLine(line) && appended;
    }
    EXPECT_FALSE(appended && writer.Close());
    EXPECT_FALSE(writer.Close());
  }
}

}  // namespace
}  // namespace quadrel
