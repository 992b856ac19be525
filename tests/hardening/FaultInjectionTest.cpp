// Every file operation of a conversion made to fail in turn, once and for good, over a real
// program stream and a bare stream; and a real full disk.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "tests/hardening/HardeningSupport.h"

namespace quadrel::test {
namespace {

// The failure a fault of each kind on each file may give: on the video a read fails the walk (-1),
// a write or sync the change (-7); on the backup file (and its folder) every step fails it (-6). A
// mapping that is refused fails nothing: the video is read instead.
std::set<int32_t> FailuresOf(FileOp op, const std::string& file_name) {
  const bool video = file_name.ends_with(".mpg");
  switch (op) {
    case FileOp::kOpen:
    case FileOp::kRead:
      return {RC_OPEN_FAILED};
    case FileOp::kCreate:
    case FileOp::kRename:
      return {RC_SIDE_CREATE};
    case FileOp::kWrite:
    case FileOp::kSync:
      return {video ? RC_WRITE_FAILED : RC_SIDE_CREATE};
    case FileOp::kSeek:
    case FileOp::kClose:
    case FileOp::kRemove:
    case FileOp::kTruncate:
    case FileOp::kMap:
      return {};
  }
  return {};
}

class FaultInjectionTest : public testing::Test {
protected:
  struct Totals {
    int runs = 0;
    int failures = 0;
    int successes = 0;  // faults that did not matter (a close, a seek to where the file stood)
  };

  // Converts `original` once without a fault, then once per operation with that operation
  // failing (and failing for good from there on), and checks each outcome. The video is read in
  // blocks of `block`, or through mapped windows of `window` when that is not 0.
  Totals InjectEveryFault(const Bytes& original, size_t block, size_t window) {
    const std::string video = dir_.File("clip.mpg");
    const std::string backup = SidePath(video, kBackupFileExtension);
    WriteFile(video, original);
    std::filesystem::remove(backup);
    FaultPlan counting;
    const EngineRun clean = RunEngine(video, original, 3, 0, block, true, &counting, window);
    EXPECT_EQ(clean.rc, RC_BACKUP_CREATED);
    EXPECT_EQ(CheckEngineProperties(clean), "");
    const std::string clean_backup = ReadText(backup);

    Totals result;
    for (const FaultPlan::Count& kind : counting.Counts()) {
      for (uint64_t nth = 1; nth <= kind.seen; ++nth) {
        for (const bool sticky : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << FileOpName(kind.op) << " " << nth << " of " << kind.file_name
                       << (sticky ? " and every later one" : " only"));
          std::filesystem::remove(backup);
          WriteFile(video, original);
          const size_t descriptors = OpenDescriptors();
          FaultPlan faulty;
          if (sticky) {
            faulty.FailFrom(kind.op, kind.file_name, nth);
          } else {
            faulty.Fail(kind.op, kind.file_name, nth);
          }
          const EngineRun run = RunEngine(video, original, 3, 0, block, false, &faulty, window);
          ++result.runs;
          EXPECT_EQ(OpenDescriptors(), descriptors) << "a descriptor was left open";
          EXPECT_EQ(CheckEngineProperties(run), "") << "rc " << run.rc;
          EXPECT_FALSE(FileExists(backup + kBackupTempSuffix)) << "a temporary file was left";
          if (run.rc >= 0) {
            // A fault that did not matter leaves exactly what a clean run leaves.
            ++result.successes;
            EXPECT_TRUE(kind.op == FileOp::kClose || kind.op == FileOp::kSeek ||
                        kind.op == FileOp::kMap)
                << "rc " << run.rc;
            EXPECT_EQ(run.rc, clean.rc);
            EXPECT_TRUE(run.after == clean.after) << FirstDifference(clean.after, run.after);
            EXPECT_EQ(ReadText(backup), clean_backup);
          } else {
            ++result.failures;
            EXPECT_EQ(FailuresOf(kind.op, kind.file_name).count(run.rc), 1u) << "rc " << run.rc;
          }
          // Whatever was changed comes back from the backup file.
          if (run.backup) {
            EXPECT_TRUE(RestoreFromBackup(video));
            EXPECT_TRUE(ReadWhole(video) == original)
                << FirstDifference(original, ReadWhole(video));
          } else {
            EXPECT_TRUE(run.after == original);
          }
          if (HasFailure()) {
            return result;
          }
        }
      }
    }
    // Each step of the way was met and made to fail.
    for (const auto& [op, file] : std::vector<std::pair<FileOp, std::string>>{
             {FileOp::kOpen, "clip.mpg"},
             {window == 0 ? FileOp::kRead : FileOp::kMap, "clip.mpg"},
             {FileOp::kWrite, "clip.mpg"},
             {FileOp::kSync, "clip.mpg"},
             {FileOp::kClose, "clip.mpg"},
             {FileOp::kCreate, "clip.ini.tmp"},
             {FileOp::kWrite, "clip.ini.tmp"},
             {FileOp::kSync, "clip.ini.tmp"},
             {FileOp::kRename, "clip.ini.tmp"}}) {
      EXPECT_GT(counting.Seen(op, file), 0u) << FileOpName(op) << " " << file;
    }
    return result;
  }

  ScratchDir dir_;
};

TEST_F(FaultInjectionTest, EveryFaultInAProgramStream) {
  const std::string sample = SamplePath("dvd_ntsc_43.mpg");
  if (sample.empty()) {
    GTEST_SKIP() << "the FFmpeg sample dvd_ntsc_43.mpg is not there";
  }
  // Blocks of 64 KiB: some 40 reads, so that faults fall before, between and after the matches;
  // then windows of 64 KiB, each mapping refused in turn (the rest is read instead).
  for (const size_t window : {size_t{0}, size_t{65536}}) {
    const Totals totals = InjectEveryFault(ReadWhole(sample), 65536, window);
    RecordProperty(window == 0 ? "runs" : "mapped runs", totals.runs);
    std::printf("program stream%s: %d faults injected, %d failed as they must, %d did not matter\n",
                window == 0 ? "" : ", mapped", totals.runs, totals.failures, totals.successes);
  }
}

TEST_F(FaultInjectionTest, EveryFaultInABareStream) {
  // Headers in several 4 KiB read blocks, a few of them split between two blocks.
  Bytes stream;
  for (int i = 0; i < 40; ++i) {
    stream = Concat({stream, SequenceHeader(720, 480, 2, 4),
                     PictureData(900 + static_cast<size_t>(i) * 37, static_cast<uint8_t>(i))});
  }
  for (const size_t window : {size_t{0}, size_t{4096}}) {
    const Totals totals = InjectEveryFault(stream, 4096, window);
    std::printf("bare stream%s: %d faults injected, %d failed as they must, %d did not matter\n",
                window == 0 ? "" : ", mapped", totals.runs, totals.failures, totals.successes);
  }
}

// A backup file that must go (a stop before the first match) but whose temporary file cannot be
// removed: the call reports the failure rather than success; no backup file is there, and the
// temporary file left holds the first line only (the next conversion replaces it).
TEST_F(FaultInjectionTest, EmptyBackupFileNotRemoved) {
  StreamBuilder s;
  s.Pack().Packet(0xE0, Concat({SequenceHeader(720, 480, 2, 4), PictureData(100)}));
  const std::string video = dir_.File("clip.mpg");
  WriteFile(video, s.bytes());
  FaultPlan plan;
  plan.Fail(FileOp::kRemove, "clip.ini.tmp");
  ScopedFaultPlan scoped(plan);
  RecordingHooks hooks;
  hooks.StopAtAbortPoll(1);
  ConversionJob job;
  job.path = video;
  job.target_aspect = 3;
  EXPECT_EQ(RewriteAspect(job, hooks, 256), RC_SIDE_CREATE);
  EXPECT_FALSE(FileExists(SidePath(video, kBackupFileExtension)));
  EXPECT_EQ(ReadText(SidePath(video, kBackupFileExtension) + kBackupTempSuffix), "36\r\n");
  EXPECT_EQ(ReadWhole(video), s.bytes());
}

// --- A real full disk ------------------------------------------------------------------------

class FullDiskTest : public testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "a full disk needs a tmpfs mount, which needs root";
    }
    mount_point_ = dir_.File("disk");
    std::filesystem::create_directory(mount_point_);
    if (::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      const std::string reason = std::strerror(errno);
      mount_point_.clear();
      GTEST_SKIP() << "cannot mount a tmpfs here (" << reason
                   << "): the full-disk case needs root with the right to mount";
    }
  }
  void TearDown() override {
    if (!mount_point_.empty()) {
      ::umount(mount_point_.c_str());
    }
  }

  // Fills the disk; then frees `free_pages` pages of 4 KiB again.
  void Fill(int free_pages) {
    const std::string filler = mount_point_ + "/filler";
    {
      std::ofstream out(filler, std::ios::binary);
      const std::string page(4096, 'x');
      while (out.write(page.data(), static_cast<std::streamsize>(page.size()))) {
      }
    }
    const auto size = std::filesystem::file_size(filler);
    std::filesystem::resize_file(filler,
                                 size / 4096 * 4096 - static_cast<uint64_t>(free_pages) * 4096);
  }

  TempDir dir_;
  std::string mount_point_;
};

// A bare stream of 1,000 headers: its backup file needs some 7 KiB.
Bytes ManyHeaders() {
  Bytes stream;
  for (int i = 0; i < 1000; ++i) {
    stream =
        Concat({stream, SequenceHeader(720, 480, 2, 4), PictureData(20, static_cast<uint8_t>(i))});
  }
  return stream;
}

TEST_F(FullDiskTest, NoRoomForTheBackupFile) {
  const std::string video = mount_point_ + "/clip.mpg";
  const Bytes original = ManyHeaders();
  WriteFile(video, original);
  Fill(0);
  const EngineRun run = RunEngine(video, original, 3, 0, kDefaultReadBlockSize, false);
  EXPECT_EQ(run.rc, RC_SIDE_CREATE);
  EXPECT_FALSE(run.backup_exists);  // created, its first line refused, removed again
  EXPECT_TRUE(run.after == original);
}

TEST_F(FullDiskTest, BackupFileCannotGrow) {
  const std::string video = mount_point_ + "/clip.mpg";
  const Bytes original = ManyHeaders();
  WriteFile(video, original);
  Fill(1);  // one page for the backup file: some 580 of its 1,001 lines
  const EngineRun run = RunEngine(video, original, 3, 0, kDefaultReadBlockSize, false);
  EXPECT_EQ(run.rc, RC_SIDE_CREATE);
  EXPECT_EQ(CheckEngineProperties(run), "");
  ASSERT_TRUE(run.backup.has_value()) << "the backup file does not read";
  EXPECT_GT(run.backup->positions.size(), 500u);
  EXPECT_LT(run.backup->positions.size(), 1000u);
  // Every position on record was changed (its batch was synced), and comes back.
  std::set<uint64_t> changed;
  for (size_t i = 0; i < original.size(); ++i) {
    if (run.after[i] != original[i]) {
      changed.insert(i);
    }
  }
  EXPECT_EQ(changed.size(), run.backup->positions.size());
  ASSERT_TRUE(RestoreFromBackup(video));
  EXPECT_TRUE(ReadWhole(video) == original);
}

}  // namespace
}  // namespace quadrel::test
