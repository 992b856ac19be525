#include "core/container/Walker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Pairing.h"
#include "core/io/File.h"
#include "tests/support/StreamBuilder.h"
#include "tests/support/TestFiles.h"

namespace quadrel {
namespace {

using test::Bytes;

// Logs what a walker tells its sink, one line per call.
class LogSink : public PayloadSink {
public:
  bool OnPayload(const PayloadPiece& piece) override {
    log.push_back("payload " + std::to_string(piece.position) + "+" +
                  std::to_string(piece.bytes.size()) + " buffer " +
                  std::to_string(piece.buffer_start) + " percent " +
                  (piece.percent_position ? std::to_string(*piece.percent_position) : "own"));
    return ++payloads != stop_at_payload;
  }
  void OnDiscontinuity() override { log.push_back("break"); }
  bool StopRequested() override {
    log.push_back("stop?");
    return false;
  }
  void StepReached(uint64_t position) override {
    log.push_back("step " + std::to_string(position));
  }

  std::vector<std::string> log;
  int payloads = 0;
  int stop_at_payload = -1;
};

// The video's start as the walk found it: where it begins, and its eight bytes.
struct FirstHeader {
  int64_t start = 0;
  std::array<uint8_t, 8> pattern{};
};

class NoLookBack final : public LookBack {
public:
  size_t CopyAside(uint64_t, uint8_t*, size_t) override { return 0; }
};

struct Walked {
  bool opened = false;
  ContainerKind kind = ContainerKind::kProgramStream;
  FirstHeader first;
  WalkResult result;
  std::vector<std::string> log;
};

Walked WalkBytes(const Bytes& bytes, const WalkOptions& options = {}, size_t block = 1048576,
                 int stop_at_payload = -1) {
  test::TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, bytes);
  auto file = File::Open(path, AccessMode::kRead);
  EXPECT_TRUE(file.has_value());
  Walked walked;
  if (!file) {
    return walked;
  }
  ByteSource source(*file, file->size(), block);
  EXPECT_TRUE(source.Allocate());
  auto opened = OpenVideo(source, options);
  if (!opened) {
    return walked;
  }
  walked.opened = true;
  walked.kind = opened->walker->kind();
  NoLookBack look_back;
  opened->video->Begin({}, look_back);
  walked.first = {static_cast<int64_t>(opened->video->start_index()),
                  opened->video->pattern().value_or(std::array<uint8_t, 8>{})};
  LogSink sink;
  sink.stop_at_payload = stop_at_payload;
  walked.result = opened->walker->Walk(sink);
  walked.log = sink.log;
  return walked;
}

// A program stream: the video packets' payloads come as pieces of their packet, other streams
// not at all; each step polls for a stop, then reports its position.
TEST(ProgramStreamWalker, HandsOverVideoPayloadOnly) {
  test::StreamBuilder s;
  s.Pack();  // 0: 14 bytes
  s.Packet(0xE0, test::Concat({test::SequenceHeader(720, 480, 2, 4), test::PictureData(20)}));
  s.Packet(0xC0, test::PictureData(30));   // 14 + 46 = 60: audio
  s.Packet(0xE0, test::PictureData(10));   // 60 + 44 = 104
  ASSERT_EQ(s.NextPayloadOffset(), 142u);  // 104 + 24 + 14
  const Walked w = WalkBytes(s.bytes());
  ASSERT_TRUE(w.opened);
  EXPECT_EQ(w.kind, ContainerKind::kProgramStream);
  EXPECT_EQ(w.first.start, 28);  // 14 + 14 bytes of packet header
  EXPECT_EQ(w.result.end, WalkEnd::kEnded);
  const uint64_t size = s.size();
  EXPECT_EQ(w.log,
            (std::vector<std::string>{
                "stop?", "step 0",  // the pack
                "stop?", "step 14", "payload 28+32 buffer 14 percent " + std::to_string(size),
                "stop?", "step 60",  // audio
                "stop?", "step 104", "payload 118+10 buffer 104 percent " + std::to_string(size),
                "stop?"}));
}

// Small read blocks cut a payload into several pieces of the same packet.
TEST(ProgramStreamWalker, PayloadAcrossReadBlocks) {
  test::StreamBuilder s;
  s.Pack();
  s.Packet(0xE0, test::Concat({test::SequenceHeader(720, 480, 2, 4), test::PictureData(20)}));
  const Walked w = WalkBytes(s.bytes(), {}, 16);
  ASSERT_TRUE(w.opened);
  // Several pieces, one after another in the file, all of the packet at 14: [28, 60).
  std::vector<std::string> payloads;
  for (const std::string& line : w.log) {
    if (line.starts_with("payload")) {
      payloads.push_back(line);
    }
  }
  EXPECT_EQ(payloads, (std::vector<std::string>{"payload 28+2 buffer 14 percent 60",
                                                "payload 30+16 buffer 14 percent 60",
                                                "payload 46+14 buffer 14 percent 60"}));
}

// Structure errors come back as values: where, and what stood there.
TEST(ProgramStreamWalker, StructureErrorsAsValues) {
  const Bytes header = test::SequenceHeader(720, 480, 2, 4);
  struct Case {
    const char* name;
    Bytes bytes;
    WalkOptions options;
    WalkEnd end;
    uint64_t fail_position;
    std::array<uint8_t, 3> found;
  };
  test::StreamBuilder junk;
  junk.Pack().Packet(0xE0, header).Raw({0x12, 0x34, 0x56, 0x78}).Raw(test::PictureData(600));
  const Case cases[] = {
      {"no start code", junk.bytes(), {}, WalkEnd::kNoStartCode, 14 + 26 + 4, {0x12, 0x34, 0x56}},
      {"area search limit", junk.bytes(), {true, 256}, WalkEnd::kSearchLimit, 14 + 26 + 255, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Walked w = WalkBytes(c.bytes, c.options);
    ASSERT_TRUE(w.opened);
    EXPECT_EQ(w.result.end, c.end);
    EXPECT_EQ(w.result.fail_position, c.fail_position);
    EXPECT_EQ(w.result.found, c.found);
  }
}

TEST(ProgramStreamWalker, SinkStopsTheWalk) {
  test::StreamBuilder s;
  s.Pack().Packet(0xE0, test::SequenceHeader(720, 480, 2, 4)).Packet(0xE0, test::PictureData(9));
  const Walked w = WalkBytes(s.bytes(), {}, 1048576, /*stop_at_payload=*/1);
  EXPECT_EQ(w.result.end, WalkEnd::kConsumerStopped);
  EXPECT_EQ(w.log.back().substr(0, 10), "payload 28");
}

// A bare stream: every byte is video, one step per MiB block, a match counting its own position.
TEST(BareStreamWalker, BlocksOfAMiB) {
  const Bytes bytes =
      test::Concat({test::SequenceHeader(720, 480, 2, 4), test::PictureData(1048576)});
  const Walked w = WalkBytes(bytes);
  ASSERT_TRUE(w.opened);
  EXPECT_EQ(w.kind, ContainerKind::kBareStream);
  EXPECT_EQ(w.first.start, 0);
  EXPECT_EQ(w.first.pattern[7], 0x24);
  EXPECT_EQ(w.result.end, WalkEnd::kEnded);
  EXPECT_EQ(w.log, (std::vector<std::string>{
                       "stop?", "step 0", "payload 0+1048576 buffer 0 percent own", "stop?",
                       "step 1048576", "payload 1048576+12 buffer 1048576 percent own"}));
}

TEST(OpenVideo, NoSequenceHeaderInTheFirstMiB) {
  test::StreamBuilder s;
  s.Pack().Packet(0xC0, test::PictureData(100));
  EXPECT_FALSE(WalkBytes(s.bytes()).opened);
}

}  // namespace
}  // namespace quadrel
