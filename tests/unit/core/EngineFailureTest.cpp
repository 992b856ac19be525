// The engine's failure paths: what each leaves behind in the video and the side files.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Engine.h"
#include "core/io/platform/LargeFile.h"
#include "tests/support/FaultPlan.h"
#include "tests/unit/core/EngineTestSupport.h"

namespace quadrel::test {
namespace {

// One operation on one file fails: the `nth` `op` on `file` (and every later one when `sticky`).
struct Fault {
  FileOp op = FileOp::kOpen;
  std::string file;
  uint64_t nth = 1;
  bool sticky = false;
};

class EngineFailureTest : public EngineTest {
protected:
  // The video is read in blocks, not mapped: the faults of its reads are the ones made to fail.
  Outcome ConvertWithFault(const Bytes& stream, const Fault& fault, uint8_t flags = 0,
                           size_t block_size = kDefaultReadBlockSize) {
    window_size_ = 0;
    WriteFile(video_path_, stream);
    FaultPlan plan;
    if (fault.sticky) {
      plan.FailFrom(fault.op, fault.file, fault.nth);
    } else {
      plan.Fail(fault.op, fault.file, fault.nth);
    }
    ScopedFaultPlan scope(plan);
    return Run(3, flags, kDefaultHeaderSearchLimit, block_size);
  }
};

TEST_F(EngineFailureTest, EachFailureLeavesChangesOnRecord) {
  // Two headers, 8 KiB apart, so that a 4 KiB read block sees them in different reads.
  StreamBuilder s;
  s.Pack();
  const uint64_t first = s.NextPayloadOffset() + 7;
  s.Packet(kVideo, Concat({Header43(), PictureData(8000)}));
  s.Pack();
  const uint64_t second = s.NextPayloadOffset() + 7;
  s.Packet(kVideo, Concat({Header43(), PictureData(100)}));
  const Bytes& stream = s.bytes();

  struct Case {
    const char* name;
    Fault fault;
    uint8_t flags;
    int32_t rc;
    std::optional<std::string> backup;  // nullopt: no backup file
    std::vector<uint64_t> changed;
  };
  const std::string one = BackupText(36, {first});
  const std::string both = BackupText(36, {first, second});
  const std::string folder = dir_.path().filename().string();
  // Both positions are queued as their headers are met; at the end one write hands them to the
  // backup file's temporary file (its second write: the first was its first line), one sync puts
  // them on the disk, the file gets its own name and the folder is synced; only then are the two
  // bytes written, and the video synced.
  const Case cases[] = {
      {"video not opened", {FileOp::kOpen, "clip.mpg"}, 0, RC_OPEN_FAILED, std::nullopt, {}},
      {"first read fails", {FileOp::kRead, "clip.mpg"}, 0, RC_OPEN_FAILED, std::nullopt, {}},
      {"backup file not created",
       {FileOp::kCreate, "clip.ini.tmp"},
       0,
       RC_SIDE_CREATE,
       std::nullopt,
       {}},
      {"its first line not written",
       {FileOp::kWrite, "clip.ini.tmp"},
       0,
       RC_SIDE_CREATE,
       std::nullopt,
       {}},
      // The positions do not reach the file: no byte changes, and no backup file is left.
      {"positions not written",
       {FileOp::kWrite, "clip.ini.tmp", 2},
       0,
       RC_SIDE_CREATE,
       std::nullopt,
       {}},
      {"positions not synced",
       {FileOp::kSync, "clip.ini.tmp"},
       0,
       RC_SIDE_CREATE,
       std::nullopt,
       {}},
      {"not renamed", {FileOp::kRename, "clip.ini.tmp"}, 0, RC_SIDE_CREATE, std::nullopt, {}},
      // Renamed, but the name not surely on the disk: no byte changes.
      {"folder not synced", {FileOp::kSync, folder}, 0, RC_SIDE_CREATE, both, {}},
      // The positions are on record before the write that fails.
      {"first byte not written", {FileOp::kWrite, "clip.mpg"}, 0, RC_WRITE_FAILED, both, {}},
      {"second byte not written",
       {FileOp::kWrite, "clip.mpg", 2},
       0,
       RC_WRITE_FAILED,
       both,
       {first}},
      // The walk ends at the failed read; the match before it is recorded and changed.
      {"a later read fails", {FileOp::kRead, "clip.mpg", 2}, 0, RC_OPEN_FAILED, one, {first}},
      {"video not synced", {FileOp::kSync, "clip.mpg"}, 0, RC_WRITE_FAILED, both, {first, second}},
      {"list file not created",
       {FileOp::kCreate, "clip.txt"},
       FLAG_LIST_HEADERS,
       RC_SIDE_CREATE,
       std::nullopt,
       {}},
      {"list line not written",
       {FileOp::kWrite, "clip.txt", 2},
       FLAG_LIST_HEADERS,
       RC_SIDE_CREATE,
       std::nullopt,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveSideFiles();
    const Outcome out = ConvertWithFault(stream, c.fault, c.flags, 4096);
    EXPECT_EQ(out.rc, c.rc);
    EXPECT_EQ(out.backup, c.backup);
    EXPECT_EQ(ChangedPositions(stream, out.video), c.changed);
    if ((c.flags & FLAG_LIST_HEADERS) == 0) {
      EXPECT_EQ(out.headers_changed, c.changed.size());  // the headers written, no more
    }
  }
}

TEST_F(EngineFailureTest, OpenFailureCallsNoHook) {
  RecordingHooks hooks;
  ConversionJob job;
  job.path = dir_.File("missing.mpg");
  EXPECT_EQ(RewriteAspect(job, hooks, 256), RC_OPEN_FAILED);
  EXPECT_TRUE(hooks.events.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// No complete sequence header in the first MiB: nothing is created, changed or reported.
TEST_F(EngineFailureTest, NoSequenceHeader) {
  const Bytes header = Header43();
  const auto with_header_at = [&](uint64_t at, size_t size) {
    Bytes bytes = PictureData(size);
    std::copy(header.begin(), header.end(), bytes.begin() + static_cast<long>(at));
    return bytes;
  };
  struct Case {
    const char* name;
    Bytes stream;
  };
  const Case cases[] = {
      {"empty file", {}},
      {"no header at all", PictureData(5000)},
      {"only a start code at the very end", Concat({PictureData(100), {0x00, 0x00, 0x01, 0xB3}})},
      {"first header cut by the end of the first MiB", with_header_at(1048576 - 7, 1048576 + 100)},
      {"first header beyond the first MiB", with_header_at(1048576 + 10, 1048576 + 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHooks hooks;
    const Outcome out = Convert(c.stream, 3, 0, 256, kDefaultReadBlockSize, &hooks);
    EXPECT_EQ(out.rc, RC_NO_SEQUENCE_HEADER);
    EXPECT_EQ(out.video, c.stream);
    EXPECT_FALSE(out.backup.has_value());
    EXPECT_FALSE(out.list.has_value());
    EXPECT_TRUE(hooks.events.empty());
  }
  // The header that starts 8 bytes before the end of the first MiB is complete.
  const Outcome complete = Convert(with_header_at(1048576 - 8, 1048576 + 100), 3);
  EXPECT_EQ(complete.rc, RC_NO_START_CODE);  // found, then not a program stream
}

// A video named ".mpg" in the working folder: its side files would be named ".ini" and ".txt".
TEST_F(EngineFailureTest, UnusableSideFileName) {
  StreamBuilder s;
  s.Pack().Packet(kVideo, Concat({Header43(), PictureData(100)}));
  WriteFile(dir_.File(".mpg"), s.bytes());
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  RecordingHooks hooks;
  ConversionJob job;
  job.path = ".mpg";
  job.target_aspect = 3;
  const int32_t rc = RewriteAspect(job, hooks, 256);
  job.flags = FLAG_LIST_HEADERS;
  const int32_t listing_rc = RewriteAspect(job, hooks, 256);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(rc, RC_SIDE_NAME);
  EXPECT_EQ(listing_rc, RC_SIDE_NAME);
  EXPECT_EQ(ReadFile(dir_.File(".mpg")), s.bytes());
  EXPECT_FALSE(FileExists(dir_.File(".ini")));
}

// One stream, read in blocks of 7, 4096, 65,535 bytes and 1 MiB, and through mapped windows of
// several sizes: the same matches, side files, video bytes and hook calls. The program stream
// mixes MPEG-1 and MPEG-2 packs, both packet syntaxes, headers split between video packets with
// decoys between them, zero stuffing, and packets of every size up to the longest.
TEST_F(EngineFailureTest, ResultsDoNotDependOnTheReadBlockOrWindowSize) {
  const Bytes header = Header43();
  StreamBuilder ps;
  std::vector<uint64_t> expected;
  uint32_t seed = 7;
  const auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  ps.Pack();
  expected.push_back(ps.NextPayloadOffset() + 7);
  ps.Packet(kVideo, Concat({header, PictureData(500)}));
  Bytes carried;  // the start of a header split off into the next video packet
  for (int i = 0; ps.size() < 1100000; ++i) {
    const bool mpeg1 = i % 3 == 0;
    const PacketSyntax syntax = mpeg1 ? PacketSyntax::Mpeg1(PacketSyntax::Stamps::kPtsDts,
                                                            static_cast<int>(next(3)), next(2) == 0)
                                      : PacketSyntax::Mpeg2();
    ps.Pack(mpeg1 ? PackKind::kMpeg1 : PackKind::kMpeg2, static_cast<int>(next(8)));
    const size_t before = 1 + next(i % 10 == 0 ? 60000 : 3000);
    const size_t after = 1 + next(2000);
    const uint64_t payload = ps.NextPayloadOffset(syntax);
    if (!carried.empty()) {
      expected.push_back(payload + (7 - (12 - carried.size())));
    }
    expected.push_back(payload + carried.size() + before + 7);
    Bytes body = Concat({carried, PictureData(before, static_cast<uint8_t>(i)), header,
                         PictureData(after, static_cast<uint8_t>(i + 1))});
    carried.clear();
    if (i % 4 == 1) {  // split the next header: 5 to 11 of its 12 bytes go into the next packet
      const size_t kept = 1 + next(7);
      body.insert(body.end(), header.begin(), header.begin() + static_cast<long>(kept));
      carried.assign(header.begin() + static_cast<long>(kept), header.end());
    }
    ps.Packet(kVideo, body, syntax);
    ps.Packet(i % 2 ? kAudio : kOtherVideo, Concat({PictureData(1 + next(900)), header}), syntax);
    if (mpeg1 && i % 2 == 0) {
      ps.Zeros(20);
    }
  }
  ps.EndCode();

  Bytes bare = Concat({header, PictureData(1200000, 9)});
  std::vector<uint64_t> bare_expected = {7};
  for (uint64_t at = 4090; at + 12 < bare.size(); at += 4096 * 7 + 65535 + next(500)) {
    std::copy(header.begin(), header.end(), bare.begin() + static_cast<long>(at));
    bare_expected.push_back(at + 7);
  }

  struct Stream {
    const char* name;
    const Bytes& bytes;
    const std::vector<uint64_t>& matches;
  };
  for (const Stream& stream : {Stream{"program stream", ps.bytes(), expected},
                               Stream{"bare stream", bare, bare_expected}}) {
    for (const uint8_t flags : {uint8_t{0}, FLAG_LIST_HEADERS, FLAG_AREA_SEARCH}) {
      SCOPED_TRACE(testing::Message() << stream.name << ", flags " << int{flags});
      std::optional<Outcome> reference;
      for (const ReadWay& way : kReadWays) {
        SCOPED_TRACE(Describe(way));
        RemoveSideFiles();
        window_size_ = way.window;
        const Outcome out = Convert(stream.bytes, 3, flags, 256, way.block);
        if (!reference) {
          reference = out;
          ASSERT_EQ(out.rc, flags & FLAG_LIST_HEADERS ? RC_DONE : RC_BACKUP_CREATED);
          if (!(flags & FLAG_LIST_HEADERS)) {
            EXPECT_EQ(out.backup, BackupText(36, stream.matches));
            EXPECT_EQ(ChangedPositions(stream.bytes, out.video), stream.matches);
          }
          continue;
        }
        EXPECT_EQ(out.rc, reference->rc);
        EXPECT_EQ(out.video == reference->video, true)
            << FirstDifference(reference->video, out.video);
        EXPECT_EQ(out.backup, reference->backup);
        EXPECT_EQ(out.list, reference->list);
        EXPECT_EQ(out.log, reference->log);
      }
    }
  }
}

// Damaged streams (bytes overwritten with start-code-like values, files cut short) take the same
// path whatever the read block or window size, and never read or write outside the file.
TEST_F(EngineFailureTest, DamagedStreamsGiveTheSameResultsAtEveryBlockOrWindowSize) {
  StreamBuilder s;
  for (int i = 0; i < 12; ++i) {
    const bool mpeg1 = i % 2 == 0;
    const PacketSyntax syntax = mpeg1 ? PacketSyntax::Mpeg1() : PacketSyntax::Mpeg2();
    s.Pack(mpeg1 ? PackKind::kMpeg1 : PackKind::kMpeg2, i % 3);
    s.Packet(kVideo,
             Concat({PictureData(50 + 37 * static_cast<size_t>(i)), Header43(), PictureData(300)}),
             syntax);
    s.Packet(kAudio, PictureData(200), syntax);
    if (i % 4 == 3) {
      s.Zeros(20);
    }
  }
  const uint8_t values[] = {0x00, 0x01, 0xB3, 0xBA, 0xE0, 0xB9, 0xB8, 0xFF, 0x44, 0x21, 0x0F};
  uint32_t seed = 99;
  const auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 40; ++round) {
    Bytes stream = s.bytes();
    for (int k = 0; k < 4; ++k) {
      stream[next(static_cast<uint32_t>(stream.size()))] = values[next(sizeof values)];
    }
    if (round % 3 == 0) {
      stream.resize(stream.size() - next(2000));
    }
    for (const uint8_t flags : {uint8_t{0}, FLAG_AREA_SEARCH, FLAG_LIST_HEADERS}) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", flags " << int{flags});
      std::optional<Outcome> reference;
      for (const ReadWay& way : {ReadWay{1048576, 0}, ReadWay{4096, 0}, ReadWay{7, 0},
                                 ReadWay{1048576, 4096}, ReadWay{7, 65536}}) {
        SCOPED_TRACE(Describe(way));
        RemoveSideFiles();
        window_size_ = way.window;
        const Outcome out = Convert(stream, 3, flags, 64, way.block);
        EXPECT_EQ(out.video.size(), stream.size());
        if (!reference) {
          reference = out;
          continue;
        }
        EXPECT_EQ(out.rc, reference->rc);
        EXPECT_EQ(out.fail_position, reference->fail_position);
        EXPECT_TRUE(out.video == reference->video);
        EXPECT_EQ(out.backup, reference->backup);
        EXPECT_EQ(out.list, reference->list);
        EXPECT_EQ(out.log, reference->log);
      }
    }
  }
}

}  // namespace
}  // namespace quadrel::test
