// The engine's properties over many generated streams, sound and damaged: the file keeps its
// size, every changed byte is in the backup file and holds the target code over its own
// frame_rate_code, each backup line's byte written back restores the original (also where the
// matching headers carried other aspect codes than the first), and
// header-list mode changes nothing (see tests/hardening/EngineProperties.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/Engine.h"
#include "core/undo/SideFiles.h"
#include "tests/hardening/EngineProperties.h"
#include "tests/unit/core/EngineTestSupport.h"

namespace quadrel::test {
namespace {

class StreamMaker {
public:
  explicit StreamMaker(uint32_t seed) : random_(seed) {}

  uint32_t Next(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
  bool OneIn(uint32_t n) { return Next(n) == 0; }

  // A header like the first (720 x 480 at 29.97 Hz) with any aspect code, or now and then one of
  // another size or frame rate that must stay as it is.
  Bytes AnyHeader() {
    const int aspect = static_cast<int>(Next(16));
    switch (Next(8)) {
      case 0:
        return SequenceHeader(704, 480, aspect, 4);
      case 1:
        return SequenceHeader(720, 480, aspect, 3);
      default:
        return SequenceHeader(720, 480, aspect, 4);
    }
  }

  // Picture data with headers here and there.
  Bytes VideoBytes(size_t size) {
    Bytes bytes = PictureData(size, static_cast<uint8_t>(Next(256)));
    for (int k = static_cast<int>(Next(3)); k > 0 && size > 12; --k) {
      const Bytes header = AnyHeader();
      std::copy(header.begin(), header.end(),
                bytes.begin() + Next(static_cast<uint32_t>(size - 11)));
    }
    return bytes;
  }

  Bytes ProgramStream() {
    StreamBuilder s;
    const PacketSyntax mpeg2 = PacketSyntax::Mpeg2(static_cast<uint8_t>(5 + Next(4)));
    s.Pack(PackKind::kMpeg2, static_cast<int>(Next(8)));
    s.Packet(kVideo, Concat({PictureData(Next(40)), Header43(), VideoBytes(Next(3000))}), mpeg2);
    Bytes carried;  // a header split off into the next video packet
    for (int packets = 8 + static_cast<int>(Next(40)); packets > 0; --packets) {
      const bool mpeg1 = OneIn(3);
      const PacketSyntax syntax =
          mpeg1 ? PacketSyntax::Mpeg1(static_cast<PacketSyntax::Stamps>(Next(3)),
                                      static_cast<int>(Next(3)), OneIn(2))
                : mpeg2;
      if (OneIn(2)) {
        s.Pack(mpeg1 ? PackKind::kMpeg1 : PackKind::kMpeg2, static_cast<int>(Next(8)));
      }
      switch (Next(6)) {
        case 0:
          s.Packet(OneIn(2) ? kAudio : kOtherVideo, VideoBytes(1 + Next(2000)), syntax);
          break;
        case 1:
          s.Zeros(1 + Next(30));
          break;
        case 2:
          s.PadTo(s.size() + 6 + Next(500));
          break;
        default: {
          Bytes body = Concat({carried, VideoBytes(1 + Next(4000))});
          carried.clear();
          if (OneIn(3)) {
            const Bytes header = AnyHeader();
            const long kept = 1 + static_cast<long>(Next(11));
            body.insert(body.end(), header.begin(), header.begin() + kept);
            carried.assign(header.begin() + kept, header.end());
          }
          s.Packet(kVideo, body, syntax);
        }
      }
    }
    if (OneIn(2)) {
      s.EndCode();
    }
    return s.bytes();
  }

  Bytes BareStream() {
    Bytes bytes = Concat({Header43(), VideoBytes(Next(30000))});
    if (OneIn(4)) {
      // Headers near 4 KiB boundaries, split between read blocks.
      const Bytes header = AnyHeader();
      for (size_t at = 4090 + Next(8); at + 12 <= bytes.size(); at += 4096) {
        std::copy(header.begin(), header.end(), bytes.begin() + static_cast<long>(at));
      }
    }
    return bytes;
  }

  // Bytes overwritten with start-code-like values, the end cut off, or bytes put in.
  void Damage(Bytes& bytes) {
    static const uint8_t kValues[] = {0x00, 0x01, 0xB3, 0xBA, 0xBB, 0xE0, 0xB9, 0xB5,
                                      0xFF, 0x44, 0x21, 0x0F, 0x80, 0xC0, 0x24};
    for (int k = 1 + static_cast<int>(Next(6)); k > 0 && !bytes.empty(); --k) {
      bytes[Next(static_cast<uint32_t>(bytes.size()))] = kValues[Next(sizeof kValues)];
    }
    if (OneIn(3) && bytes.size() > 100) {
      bytes.resize(bytes.size() - Next(static_cast<uint32_t>(bytes.size() / 2)));
    }
    if (OneIn(4)) {
      const Bytes extra = {0x00, 0x00, 0x01, static_cast<uint8_t>(0xB0 + Next(80))};
      bytes.insert(bytes.begin() + Next(static_cast<uint32_t>(bytes.size() + 1)), extra.begin(),
                   extra.end());
    }
  }

private:
  std::mt19937 random_;
};

class EnginePropertyTest : public EngineTest {
protected:
  // Runs the engine on `stream` and checks every property; returns the run.
  EngineRun RunAndCheck(const Bytes& stream, int target, uint8_t flags, uint32_t limit,
                        const ReadWay& way) {
    RemoveSideFiles();
    window_size_ = way.window;
    const Outcome out = Convert(stream, target, flags, limit, way.block);
    EngineRun run;
    run.before = stream;
    run.after = out.video;
    run.rc = out.rc;
    run.target_aspect = target;
    run.listing = (flags & FLAG_LIST_HEADERS) != 0;
    run.backup_exists = FileExists(BackupPath());
    if (run.backup_exists) {
      run.backup = ReadBackupFile(BackupPath());
    }
    run.list_exists = FileExists(ListPath());
    const std::string fault = CheckEngineProperties(run);
    EXPECT_EQ(fault, "") << "rc " << out.rc;
    return run;
  }
};

TEST_F(EnginePropertyTest, HoldOverGeneratedStreams) {
  const uint32_t limits[] = {0, 1, 2, 16, 256};
  int converted = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    StreamMaker maker(seed);
    Bytes stream = maker.OneIn(4) ? maker.BareStream() : maker.ProgramStream();
    const bool damaged = maker.OneIn(2);
    if (damaged) {
      maker.Damage(stream);
    }
    const int target = static_cast<int>(maker.Next(16));
    const ReadWay& way = kReadWays[maker.Next(static_cast<uint32_t>(std::size(kReadWays)))];
    const uint32_t limit = limits[maker.Next(5)];
    for (const uint8_t flags : {uint8_t{0}, FLAG_AREA_SEARCH, FLAG_LIST_HEADERS}) {
      SCOPED_TRACE(testing::Message()
                   << "seed " << seed << (damaged ? " (damaged)" : "") << ", flags " << int{flags}
                   << ", " << Describe(way) << ", limit " << limit);
      const EngineRun run = RunAndCheck(stream, target, flags, limit, way);
      converted += run.backup.has_value() ? 1 : 0;
      if (HasFatalFailure() || HasNonfatalFailure()) {
        return;  // one seed's report is enough to go on
      }
    }
  }
  EXPECT_GT(converted, 100);  // the streams do reach the conversion, not only its failures
}

// A first run stopped part way, then a run to another code: the backup file only grows, each
// position on record once, and it gives the original back whatever the two runs changed.
TEST_F(EnginePropertyTest, UndoStaysWholeOverARunCutShort) {
  int appended = 0;
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    StreamMaker maker(seed);
    Bytes stream = maker.OneIn(4) ? maker.BareStream() : maker.ProgramStream();
    if (maker.OneIn(2)) {
      maker.Damage(stream);
    }
    const int target = static_cast<int>(maker.Next(16));
    const uint8_t flags = maker.OneIn(2) ? FLAG_AREA_SEARCH : uint8_t{0};
    // Blocks of 7 bytes: a bare stream is asked for a stop at every block as well.
    const uint32_t stop_at = 1 + maker.Next(40);
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", stopped at poll " << stop_at);
    RemoveSideFiles();
    RecordingHooks stop;
    stop.StopAtAbortPoll(stop_at);
    Convert(stream, target, flags, kDefaultHeaderSearchLimit, 7, &stop);
    if (!FileExists(BackupPath())) {
      EXPECT_EQ(FirstDifference(stream, ReadFile(video_path_)), "equal");
      continue;
    }
    const std::string record = ReadText(BackupPath());
    const Outcome again = Run((target + 1) & 15, flags);
    appended += again.rc == RC_BACKUP_APPENDED ? 1 : 0;
    ASSERT_TRUE(again.backup.has_value());
    EXPECT_TRUE(again.backup->starts_with(record));
    if (again.rc >= 0) {
      EXPECT_EQ(again.rc == RC_DONE, again.backup == record) << again.rc;
    }
    EXPECT_EQ(CheckUndoIsWhole(stream, again.video, BackupPath()), "");
    if (HasFailure()) {
      return;
    }
  }
  EXPECT_GT(appended, 10);  // the runs were cut short with headers left to record
}

// More matches than one batch of writes holds: every batch reaches the backup file and the video.
TEST_F(EnginePropertyTest, HoldAcrossManyBatches) {
  Bytes bare;
  std::vector<uint64_t> expected;
  for (int i = 0; i < 700; ++i) {
    expected.push_back(bare.size() + 7);
    bare = Concat({bare, Header43(), PictureData(20, static_cast<uint8_t>(i))});
  }
  StreamBuilder ps;
  std::vector<uint64_t> ps_expected;
  for (int i = 0; i < 600; ++i) {
    ps.Pack();
    ps_expected.push_back(ps.NextPayloadOffset() + 7);
    ps.Packet(kVideo, Concat({Header43(), PictureData(30, static_cast<uint8_t>(i))}));
  }
  for (const auto& [stream, positions] :
       {std::pair{bare, expected}, std::pair{ps.bytes(), ps_expected}}) {
    const EngineRun run =
        RunAndCheck(stream, 3, 0, 256, ReadWay{kDefaultReadBlockSize, kDefaultMapWindowSize});
    EXPECT_EQ(run.rc, RC_BACKUP_CREATED);
    ASSERT_TRUE(run.backup.has_value());
    EXPECT_EQ(run.backup->positions, positions);
  }
}

}  // namespace
}  // namespace quadrel::test
