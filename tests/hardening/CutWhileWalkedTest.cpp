// A video cut shorter by another program while the engine walks it. Read in blocks, the walk
// meets a read that returns nothing; through mapped windows, a page beyond the new end, which would
// end the process (SIGBUS) if nothing caught it. Either way the walk ends as a failed read does
// (RC_OPEN_FAILED): no crash, the file not made longer again, and what was changed before the cut
// on record and given back by the restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/undo/Restore.h"
#include "tests/hardening/HardeningSupport.h"
#include "tests/support/TsBuilder.h"

namespace quadrel::test {
namespace {

constexpr uint16_t kPmtPid = 0x100;
constexpr uint16_t kVideoPid = 0x101;

Bytes Header43() {
  return SequenceHeader(720, 480, 2, 4);
}

// About 6 MiB of each container: a header every 8 KiB or so.
Bytes BareStream() {
  Bytes bytes;
  for (int i = 0; i < 760; ++i) {
    const Bytes piece = Concat({Header43(), PictureData(8000, static_cast<uint8_t>(i))});
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  return bytes;
}

Bytes ProgramStream() {
  StreamBuilder s;
  for (int i = 0; i < 760; ++i) {
    s.Pack().Packet(0xE0, Concat({Header43(), PictureData(2000, static_cast<uint8_t>(i))}));
    for (int k = 0; k < 3; ++k) {
      s.Pack().Packet(0xE0, PictureData(2020, static_cast<uint8_t>(i + k)));
    }
  }
  return s.bytes();
}

Bytes TransportStream() {
  TsBuilder ts;
  ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x02, kVideoPid}});
  for (int i = 0; i < 760; ++i) {
    ts.Pes(kVideoPid, Concat({Header43(), PictureData(7600, static_cast<uint8_t>(i))}));
  }
  return ts.bytes();
}

struct Stream {
  const char* name;
  Bytes bytes;
};

std::vector<Stream> Streams() {
  return {{"program stream", ProgramStream()},
          {"bare stream", BareStream()},
          {"transport stream", TransportStream()}};
}

// Blocks of a MiB (with read-ahead) and of 64 KiB; windows of 4 MiB and of one page.
struct Way {
  size_t block;
  size_t window;
};
constexpr Way kWays[] = {{1048576, 0}, {65536, 0}, {1048576, 4194304}, {1048576, 4096}};

class CutWhileWalked : public testing::Test {
protected:
  // What a cut run left behind, checked: the file as long as the cut left it, every byte changed
  // in it on record, and the restore giving back the part of the original that is left. (A cut
  // behind bytes changed already leaves their positions beyond the end, and the restore then
  // refuses the backup file as a whole, as it refuses any that lists a position outside the
  // video; only a cut ahead of the changes is restorable.)
  //
  // `racing`: the cut may have come while a byte was being written. A write checks the file's
  // length just before it is made, but a cut that is under way then (the other program's call
  // takes a while) lets the write make the file longer again, up to that one byte.
  void ExpectCutOff(const Bytes& original, uint64_t cut, bool racing = false) {
    const Bytes after = ReadWhole(video_);
    const auto backup = FileExists(backup_) ? ReadBackupFile(backup_) : std::nullopt;
    std::vector<uint64_t> recorded = backup ? backup->positions : std::vector<uint64_t>{};
    if (racing && after.size() > cut) {
      EXPECT_TRUE(std::find(recorded.begin(), recorded.end(), after.size() - 1) != recorded.end())
          << "the file is longer than the cut by more than a write racing it";
      return;
    }
    ASSERT_EQ(after.size(), cut) << "the file was made longer again";
    const Bytes left(original.begin(), original.begin() + static_cast<ptrdiff_t>(cut));
    std::vector<uint64_t> changed;
    for (uint64_t i = 0; i < cut; ++i) {
      if (after[i] != left[i]) {
        changed.push_back(i);
      }
    }
    const bool all_within = std::all_of(recorded.begin(), recorded.end(),
                                        [cut](uint64_t position) { return position < cut; });
    std::erase_if(recorded, [cut](uint64_t position) { return position >= cut; });
    EXPECT_EQ(changed, recorded) << "each changed byte is on record, and only those";
    if (backup && all_within) {
      EXPECT_EQ(RestoreFile(video_).status, RestoreStatus::kRestored);
      EXPECT_EQ(FirstDifference(left, ReadWhole(video_)), "equal");
    }
  }

  // Runs the engine on `original`; the file is cut to `cut` bytes once the walk reports
  // `at_percent`. The run's result code.
  int32_t ConvertAndCut(const Bytes& original, const Way& way, uint8_t flags, uint32_t at_percent,
                        uint64_t cut) {
    std::filesystem::remove(backup_);
    std::filesystem::remove(list_);
    WriteFile(video_, original);
    bool done = false;
    RecordingHooks hooks;
    hooks.on_event = [&](const HookEvent& event) {
      if (!done && event.kind == HookEvent::Kind::kWalkProgress &&
          event.walk_percent >= at_percent) {
        std::filesystem::resize_file(video_, cut);
        done = true;
      }
    };
    ConversionJob job;
    job.path = video_;
    job.target_aspect = 3;
    job.flags = flags;
    const int32_t rc = RewriteAspect(job, hooks, kDefaultHeaderSearchLimit, way.block, way.window);
    EXPECT_TRUE(done) << "the walk never reached " << at_percent << " %";
    return rc;
  }

  ScratchDir dir_;
  std::string video_ = dir_.File("clip.mpg");
  std::string backup_ = dir_.File("clip.ini");
  std::string list_ = dir_.File("clip.txt");
};

// The cut is made at a known step of the walk, ahead of it: the part of the file the walk has
// yet to reach goes.
TEST_F(CutWhileWalked, EndsAsAFailedReadWithTheChangesOnRecord) {
  for (const Stream& stream : Streams()) {
    const uint64_t cut = stream.bytes.size() * 7 / 10 + 1000;
    for (const Way& way : kWays) {
      SCOPED_TRACE(testing::Message()
                   << stream.name << ", block " << way.block << ", window " << way.window);
      EXPECT_EQ(ConvertAndCut(stream.bytes, way, 0, 40, cut), RC_OPEN_FAILED);
      ASSERT_TRUE(FileExists(backup_)) << "nothing was changed before the cut";
      const auto backup = ReadBackupFile(backup_);
      ASSERT_TRUE(backup.has_value());
      EXPECT_LT(backup->positions.back(), cut);
      ExpectCutOff(stream.bytes, cut);

      // Listing: the lines before the cut are there, the run ends as a failed read.
      const int32_t listing = ConvertAndCut(stream.bytes, way, FLAG_LIST_HEADERS, 40, cut);
      EXPECT_EQ(listing, RC_OPEN_FAILED);
      EXPECT_FALSE(FileExists(backup_));
      EXPECT_GT(ReadText(list_).size(), 100u);
      if (HasFailure()) {
        return;
      }
    }
  }
}

// Cut by another thread at a moment of its own, over and over: whatever the walk was doing, it
// ends (as a failed read, or as a finished run when the cut came too late) and never crashes; the
// file keeps the length of the cut (but for a write that raced the cut), and what was changed
// comes back.
TEST_F(CutWhileWalked, CutAtAnyMomentByAnotherThread) {
  int failed = 0;
  int runs = 0;
  for (const Stream& stream : Streams()) {
    for (const Way& way : kWays) {
      for (int delay_us : {0, 1000, 5000, 20000}) {
        SCOPED_TRACE(testing::Message() << stream.name << ", block " << way.block << ", window "
                                        << way.window << ", cut after " << delay_us << " us");
        std::filesystem::remove(backup_);
        WriteFile(video_, stream.bytes);
        const uint64_t cut = stream.bytes.size() / 2 + static_cast<uint64_t>(delay_us) * 7;
        std::atomic<bool> started{false};
        std::thread cutter([&] {
          while (!started.load()) {
            std::this_thread::yield();
          }
          std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
          std::filesystem::resize_file(video_, cut);
        });
        RecordingHooks hooks;
        hooks.on_event = [&](const HookEvent&) { started.store(true); };
        ConversionJob job;
        job.path = video_;
        job.target_aspect = 3;
        const int32_t rc =
            RewriteAspect(job, hooks, kDefaultHeaderSearchLimit, way.block, way.window);
        started.store(true);
        cutter.join();
        ++runs;
        if (rc == RC_OPEN_FAILED) {
          ++failed;
        } else {
          EXPECT_EQ(rc, RC_BACKUP_CREATED);  // the walk and its writes were over before the cut
        }
        ExpectCutOff(stream.bytes, cut, true);
        if (HasFailure()) {
          return;
        }
      }
    }
  }
  std::printf("cut by another thread: %d of %d runs ended as a failed read\n", failed, runs);
}

}  // namespace
}  // namespace quadrel::test
