// Streams whose matching sequence headers do not all carry the first header's aspect code (a 16:9
// programme with 4:3 commercials, say): every one is converted, and the restore must give each
// header its own former byte back, not the first header's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/undo/Restore.h"
#include "tests/unit/core/EngineTestSupport.h"

namespace quadrel::test {
namespace {

// Byte 7 of a 720 x 480 header at 29.97 Hz (frame-rate code 4) with aspect code `code`.
uint8_t Byte7(int code) {
  return static_cast<uint8_t>((code << 4) | 4);
}

struct Built {
  Bytes stream;
  std::vector<BackupLine> lines;  // what the backup file must hold after the first line
};

// A bare stream of one header per aspect code in `codes`, with picture data between them. A
// header of another frame rate (and yet another code) sits among them and must stay as it is.
Built BareStream(const std::vector<int>& codes) {
  Built built;
  for (size_t k = 0; k < codes.size(); ++k) {
    const uint64_t at = built.stream.size();
    built.lines.push_back({at + 7, codes[k] == codes[0] ? -1 : Byte7(codes[k])});
    built.stream = Concat({built.stream, SequenceHeader(720, 480, codes[k], 4),
                           PictureData(300 + 50 * k, static_cast<uint8_t>(k))});
    if (k == 0) {
      built.stream = Concat({built.stream, SequenceHeader(720, 480, 1, 3), PictureData(40)});
    }
  }
  return built;
}

// The same in a program stream: one video packet per header, audio between them, and the last
// header split between two video packets (its byte 7 is the later packet's second byte).
Built ProgramStream(const std::vector<int>& codes) {
  Built built;
  StreamBuilder s;
  for (size_t k = 0; k < codes.size(); ++k) {
    const int own = codes[k] == codes[0] ? -1 : Byte7(codes[k]);
    const Bytes header = SequenceHeader(720, 480, codes[k], 4);
    s.Pack();
    if (k + 1 < codes.size() || k == 0) {
      built.lines.push_back({s.NextPayloadOffset() + 7, own});
      s.Packet(kVideo, Concat({header, PictureData(200 + 30 * k, static_cast<uint8_t>(k))}));
    } else {
      s.Packet(kVideo, Concat({PictureData(90), Bytes(header.begin(), header.begin() + 6)}));
      s.Packet(kAudio, Concat({PictureData(20), SequenceHeader(720, 480, 4, 4)}));
      built.lines.push_back({s.NextPayloadOffset() + 1, own});
      s.Packet(kVideo, Concat({Bytes(header.begin() + 6, header.end()), PictureData(100)}));
    }
  }
  s.EndCode();
  built.stream = s.bytes();
  return built;
}

using OwnFormerByteTest = EngineTest;

TEST_F(OwnFormerByteTest, ConvertAndRestoreGiveEachHeaderItsOwnByteBack) {
  struct Case {
    const char* name;
    bool program_stream;
    std::vector<int> codes;  // aspect codes of the matching headers, in stream order
    int target;
  };
  const Case cases[] = {
      {"bare, 16:9 programme with a 4:3 break, to 4:3", false, {3, 2, 3}, 2},
      {"bare, 4:3 and 16:9 by turns, to 16:9", false, {2, 3, 2, 3}, 3},
      {"bare, three codes, to another", false, {3, 2, 4, 3}, 1},
      {"program stream, 16:9 with a 4:3 break, to 4:3", true, {3, 2, 3}, 2},
      {"program stream, three codes, to the first one's", true, {2, 3, 4, 2, 3}, 2},
      {"program stream, all alike (the old form)", true, {2, 2, 2}, 3},
  };
  for (const Case& c : cases) {
    for (const size_t block : {kDefaultReadBlockSize, size_t{7}}) {
      SCOPED_TRACE(testing::Message() << c.name << ", read block " << block);
      RemoveSideFiles();
      const Built built = c.program_stream ? ProgramStream(c.codes) : BareStream(c.codes);
      const Outcome out = Convert(built.stream, c.target, 0, kDefaultHeaderSearchLimit, block);
      ASSERT_EQ(out.rc, RC_BACKUP_CREATED);
      // The second number only on the headers whose code differs from the first header's.
      EXPECT_EQ(out.backup, MixedBackupText(Byte7(c.codes[0]), built.lines));
      for (const BackupLine& line : built.lines) {
        EXPECT_EQ(out.video[line.position], Byte7(c.target)) << "at " << line.position;
      }
      ExpectRestored(built.stream, built.lines.size());
      ExpectRestored(built.stream, built.lines.size());  // a second restore changes nothing
    }
  }
}

// Converting again finds the backup file and leaves it as it is; a restore after any number of
// conversions still gives back the original, each header's own code included.
TEST_F(OwnFormerByteTest, ConvertingAgainKeepsTheOwnBytesForTheRestore) {
  const Built built = ProgramStream({3, 2, 2, 3});
  const Outcome first = Convert(built.stream, 2);
  ASSERT_EQ(first.rc, RC_BACKUP_CREATED);
  const Outcome second = Run(4);
  EXPECT_EQ(second.rc, RC_DONE);
  EXPECT_EQ(second.backup, first.backup);
  ExpectRestored(built.stream, built.lines.size());
  const Outcome third = Run(3);
  EXPECT_EQ(third.rc, RC_DONE);
  EXPECT_EQ(third.backup, first.backup);
  ExpectRestored(built.stream, built.lines.size());
}

}  // namespace
}  // namespace quadrel::test
