// Power loss at any point of a conversion. A run is recorded through the file layer's recording
// seam (every create, write, sync, rename, folder sync, truncate and removal, with its file,
// position and bytes); at every point of that log the disks a crash may leave are built (what was
// synced, plus none, all, each one and random subsets of what was not, and the last write torn),
// and in every one the promise must hold: either there is no backup file and the video is as it
// was, or the restore as shipped gives the original back byte for byte and writes no byte outside
// the converted fields. Where there is no backup file, the next conversion must work and record
// its changes (a temporary file left by the crash must not stand in its way).
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "core/undo/Restore.h"
#include "tests/hardening/HardeningSupport.h"
#include "tests/support/AvcBuilder.h"
#include "tests/support/CrashStates.h"
#include "tests/support/DiskLog.h"
#include "tests/support/HevcBuilder.h"
#include "tests/support/Mp4Builder.h"
#include "tests/support/TsBuilder.h"

namespace quadrel::test {
namespace {

// The model itself, on a log small enough to name every state: a file created and written twice,
// synced, written once more; its name made durable by the folder's sync.
TEST(CrashModel, BuildsWhatADiskMayHold) {
  const auto write = [](uint64_t position, const std::string& text) {
    DiskOp op;
    op.kind = DiskOp::Kind::kWrite;
    op.handle = 7;
    op.position = position;
    op.bytes.assign(text.begin(), text.end());
    return op;
  };
  std::vector<DiskOp> log(7);
  log[0].kind = DiskOp::Kind::kCreate;
  log[0].handle = 7;
  log[0].path = "/d/a.tmp";
  log[1] = write(0, "ab");
  log[2] = write(2, "cd");
  log[3].kind = DiskOp::Kind::kSync;
  log[3].handle = 7;
  log[4].kind = DiskOp::Kind::kRename;
  log[4].path = "/d/a.tmp";
  log[4].to = "/d/a";
  log[5].kind = DiskOp::Kind::kSyncFolder;
  log[5].path = "/d";
  log[6] = write(4, "ef");

  // Every disk the log may leave, the names with their contents in a line each.
  std::set<std::string> states;
  CrashStateOptions options;
  options.random_subsets = 0;
  const CrashStateCount count =
      ForEachCrashState({{"/d/v", {'v'}}}, log, options, [&](const CrashState& state) {
        std::string line;
        for (const auto& [path, content] : state.files) {
          line += path + "=" + std::string(content.begin(), content.end()) + " ";
        }
        states.insert(line);
        return true;
      });
  EXPECT_EQ(count.points, 8u);
  EXPECT_GE(count.built, count.checked);
  const std::string v = "/d/v=v ";
  const std::string zeros(2, '\0');
  EXPECT_EQ(states, (std::set<std::string>{
                        v,
                        // Before the folder's sync the name may be missing; a write may land
                        // without the one before (zeros where that did not), and the last one
                        // in part.
                        "/d/a.tmp= " + v,
                        "/d/a.tmp=a " + v,
                        "/d/a.tmp=ab " + v,
                        "/d/a.tmp=" + zeros + "cd " + v,
                        "/d/a.tmp=" + zeros + "c " + v,
                        "/d/a.tmp=abc " + v,
                        "/d/a.tmp=abcd " + v,
                        // Synced before the rename: the new name never shows less.
                        "/d/a=abcd " + v,
                        "/d/a=abcde " + v,
                        "/d/a=abcdef " + v,
                    }));
}

class CrashStateTest : public testing::Test {
protected:
  struct Run {
    const char* what;
    Bytes original;  // the video before any conversion
    int32_t target = 3;
    int32_t expected_rc = RC_BACKUP_CREATED;
    int32_t earlier_target = -1;      // >= 0: converted once before, with its backup file
    uint32_t earlier_stop_after = 0;  // > 0: that run was stopped after this many matches
    uint32_t stop_at_abort_poll = 0;  // the run is stopped (a user's stop) at this poll
    // >= 0: every state with a backup file is converted again to this code and restored (a run
    // cut short, then another).
    int32_t again_target = -1;
    // Whether the next conversion is tried on what each state without a backup file leaves
    // beside the video (it depends on that alone, not on the video, so the built streams do it).
    bool convert_again = true;
    int random_subsets = CrashStateOptions{}.random_subsets;  // per point of the log
  };

  // Converts the video with the log on, then checks every crash state of that log.
  void CheckEveryCrashState(const Run& run) {
    SCOPED_TRACE(run.what);
    for (const std::string& path : {video_, backup_, temp_}) {
      std::filesystem::remove(path);
    }
    WriteFile(video_, run.original);
    std::set<uint64_t> converted;
    if (run.earlier_target >= 0) {
      DiskLog earlier;
      ASSERT_EQ(Convert(run.earlier_target, &earlier, 0, run.earlier_stop_after),
                RC_BACKUP_CREATED);
      for (const DiskOp& write : earlier.WritesTo(video_)) {
        converted.insert(write.position);
      }
    }
    std::map<std::string, Bytes> before;
    for (const std::string& path : {video_, backup_}) {
      if (FileExists(path)) {
        before[path] = ReadWhole(path);
      }
    }
    DiskLog log;
    ASSERT_EQ(Convert(run.target, &log, run.stop_at_abort_poll), run.expected_rc);
    for (const DiskOp& write : log.WritesTo(video_)) {
      ASSERT_EQ(write.bytes.size(), 1u) << "the video is changed one byte at a time";
      converted.insert(write.position);
    }
    const std::vector<DiskOp> ops = log.ops();
    ExpectEveryStep(ops, run);

    uint64_t with_backup = 0;
    uint64_t without_backup = 0;
    // What the states without a backup file leave beside the video (a temporary file and what it
    // holds): the next conversion is tried once on each.
    std::set<std::string> leftovers;
    std::set<std::string> cut_short;  // the states with a backup file converted again
    CrashStateOptions options;
    options.random_subsets = run.random_subsets;
    const CrashStateCount count =
        ForEachCrashState(before, ops, options, [&](const CrashState& state) {
          SCOPED_TRACE(state.how);
          LayDown(state);
          if (state.files.count(backup_) == 0) {
            ++without_backup;
            const Bytes& video = state.files.at(video_);
            EXPECT_TRUE(video == run.original) << FirstDifference(run.original, video);
            if (run.convert_again && leftovers.insert(Leftover(state)).second) {
              ExpectNextConversion(run);
            }
          } else {
            ++with_backup;
            ExpectExactRestore(state, run.original, converted);
            // Once per backup file and count of bytes changed (a batch's states differ in which
            // of its bytes reached the disk, which the next run takes alike), or per state with
            // every random subset.
            if (run.again_target >= 0 && cut_short.insert(CutShortKey(state, run)).second) {
              LayDown(state);
              ExpectRunAfterACutShortOne(run);
            }
          }
          return !HasFailure();
        });
    std::cout << run.what << ": " << count.checked << " crash states checked (" << count.built
              << " built) at " << count.points << " points of a log of " << ops.size()
              << " operations; " << with_backup << " restored, " << without_backup
              << " without a backup file (" << leftovers.size() << " leftovers converted again)";
    if (run.again_target >= 0) {
      std::cout << "; " << cut_short.size() << " with a backup file converted again";
    }
    std::cout << std::endl;
    total_checked_ += count.checked;
  }

  // Converts video_ to `target` with `log` taking down what it does to the disk.
  int32_t Convert(int32_t target, DiskLog* log, uint32_t stop_at_abort_poll = 0,
                  uint32_t stop_after_matches = 0) {
    RecordingHooks hooks;
    hooks.StopAtAbortPoll(stop_at_abort_poll);
    hooks.StopAfterMatches(stop_after_matches);
    ConversionJob job;
    job.path = video_;
    job.target_aspect = target;
    std::optional<ScopedDiskLog> scope;
    if (log != nullptr) {
      scope.emplace(*log);
    }
    return RewriteAspect(job, hooks, kDefaultHeaderSearchLimit);
  }

  // The log holds each kind of step such a run makes, so that no state can pass for want of one.
  void ExpectEveryStep(const std::vector<DiskOp>& ops, const Run& run) {
    const std::vector<std::string> paths = PathsOf(ops);
    const auto seen = [&](DiskOp::Kind kind, const std::string& path) {
      for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].kind == kind && paths[i] == path) {
          return true;
        }
      }
      return false;
    };
    if (run.stop_at_abort_poll > 0) {
      EXPECT_TRUE(seen(DiskOp::Kind::kCreate, temp_));
      EXPECT_TRUE(seen(DiskOp::Kind::kRemove, temp_));
      return;
    }
    EXPECT_TRUE(seen(DiskOp::Kind::kWrite, video_));
    EXPECT_TRUE(seen(DiskOp::Kind::kSync, video_));
    if (run.expected_rc == RC_BACKUP_APPENDED) {
      EXPECT_TRUE(seen(DiskOp::Kind::kWrite, backup_));
      EXPECT_TRUE(seen(DiskOp::Kind::kSync, backup_));
    }
    if (run.earlier_target < 0) {
      EXPECT_TRUE(seen(DiskOp::Kind::kCreate, temp_));
      EXPECT_TRUE(seen(DiskOp::Kind::kWrite, temp_));
      EXPECT_TRUE(seen(DiskOp::Kind::kSync, temp_));
      EXPECT_TRUE(seen(DiskOp::Kind::kRename, temp_));
      EXPECT_TRUE(seen(DiskOp::Kind::kSyncFolder, dir_.path().string()));
    }
  }

  // Puts the state's files in the folder, and nothing else.
  void LayDown(const CrashState& state) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::remove(entry.path());
    }
    for (const auto& [path, content] : state.files) {
      WriteFile(path, content);
    }
  }

  // The files of a state other than the video, with their contents.
  std::string Leftover(const CrashState& state) const {
    std::string leftover;
    for (const auto& [path, content] : state.files) {
      if (path != video_) {
        leftover += path + "\n" + std::string(content.begin(), content.end()) + "\n";
      }
    }
    return leftover;
  }

  // No backup file (the video is as it was): the next conversion records its changes, whatever
  // the crash left beside the video, and is undone by the restore.
  void ExpectNextConversion(const Run& run) {
    ASSERT_EQ(Convert(run.target, nullptr), RC_BACKUP_CREATED);
    EXPECT_FALSE(FileExists(temp_));
    ASSERT_EQ(RestoreFile(video_).status, RestoreStatus::kRestored);
    const Bytes restored = ReadWhole(video_);
    EXPECT_TRUE(restored == run.original) << FirstDifference(run.original, restored);
  }

  std::string CutShortKey(const CrashState& state, const Run& run) const {
    const Bytes& backup = state.files.at(backup_);
    const Bytes& video = state.files.at(video_);
    std::string key(backup.begin(), backup.end());
    size_t changed = 0;
    for (size_t i = 0; i < video.size(); ++i) {
      if (video[i] != run.original[i]) {
        ++changed;
        if (run.random_subsets >= CrashStateOptions{}.random_subsets) {
          key += "|" + std::to_string(i);
        }
      }
    }
    return key + "|" + std::to_string(changed);
  }

  // A backup file left by a run cut short: the next conversion, to another code, goes on with it,
  // and the restore then gives the original back.
  void ExpectRunAfterACutShortOne(const Run& run) {
    const int32_t rc = Convert(run.again_target, nullptr);
    EXPECT_TRUE(rc == RC_BACKUP_APPENDED || rc == RC_DONE) << rc;
    ASSERT_EQ(RestoreFile(video_).status, RestoreStatus::kRestored) << ReadText(backup_);
    const Bytes restored = ReadWhole(video_);
    EXPECT_TRUE(restored == run.original) << FirstDifference(run.original, restored);
  }

  // A backup file: the restore as shipped gives the original back, writing only converted
  // fields, and only reads the backup file.
  void ExpectExactRestore(const CrashState& state, const Bytes& original,
                          const std::set<uint64_t>& converted) {
    const Bytes& video = state.files.at(video_);
    DiskLog restore_log;
    RestoreResult result;
    {
      ScopedDiskLog scope(restore_log);
      result = RestoreFile(video_);
    }
    ASSERT_EQ(result.status, RestoreStatus::kRestored) << "backup file:\n" << ReadText(backup_);
    const Bytes restored = ReadWhole(video_);
    ASSERT_TRUE(restored == original) << FirstDifference(original, restored);
    // The field of each position, as the backup file gives it (an H.264 line its own bits).
    const std::optional<BackupFileContents> contents = ReadBackupFile(backup_);
    ASSERT_TRUE(contents.has_value());
    std::map<uint64_t, uint8_t> fields;
    for (size_t k = 0; k < contents->positions.size(); ++k) {
      fields[contents->positions[k]] = contents->field_masks[k];
    }
    for (const DiskOp& write : restore_log.WritesTo(video_)) {
      ASSERT_EQ(write.bytes.size(), 1u);
      ASSERT_EQ(converted.count(write.position), 1u)
          << "the restore wrote at " << write.position << ", which no conversion changed";
      ASSERT_TRUE(
          AgreesOutsideField(video[write.position], write.bytes[0], fields.at(write.position)))
          << "the restore changed bits outside the aspect field at " << write.position;
    }
    EXPECT_TRUE(ReadWhole(backup_) == state.files.at(backup_)) << "the backup file is only read";
  }

  void TearDown() override { RecordProperty("crash_states", static_cast<int>(total_checked_)); }

  ScratchDir dir_;
  std::string video_ = dir_.File("clip.mpg");
  std::string backup_ = dir_.File("clip.ini");
  std::string temp_ = backup_ + kBackupTempSuffix;
  uint64_t total_checked_ = 0;
};

// --- Streams built byte by byte ------------------------------------------------------------------

Bytes Header(int aspect) {
  return SequenceHeader(720, 480, aspect, 4);
}

Bytes Part(const Bytes& bytes, size_t from, size_t to) {
  return Bytes(bytes.begin() + static_cast<ptrdiff_t>(from),
               bytes.begin() + static_cast<ptrdiff_t>(to));
}

// Packs and packets: headers of 4:3, 16:9 and 1:1, one of them split over two video packets
// with an audio packet between.
Bytes MixedProgramStream() {
  const Bytes split = Header(2);
  StreamBuilder s;
  s.Pack().Packet(0xE0, Concat({Header(2), PictureData(200, 1)}));
  s.Pack().Packet(0xC0, PictureData(100, 2));
  s.Pack().Packet(0xE0, Concat({PictureData(50, 3), Header(3), PictureData(150, 4)}));
  s.Pack().Packet(0xE0, Concat({PictureData(80, 5), Part(split, 0, 5)}));
  s.Pack().Packet(0xC0, PictureData(60, 6));
  s.Pack().Packet(0xE0, Concat({Part(split, 5, split.size()), PictureData(90, 7)}));
  s.Pack().Packet(0xE0, Concat({Header(1), PictureData(120, 8)}));
  s.EndCode();
  return s.bytes();
}

// 300 headers cycling through 4:3, 16:9 and 1:1: their positions reach the backup file in two
// batches (256 and 44), so the second batch is appended to a backup file already in place.
Bytes MixedBareStreamOverTwoBatches() {
  constexpr int kCodes[] = {2, 3, 1};
  Bytes stream;
  for (int i = 0; i < 300; ++i) {
    stream = Concat({stream, Header(kCodes[i % 3]), PictureData(12, static_cast<uint8_t>(i))});
  }
  return stream;
}

// Tables, then video PES packets with headers of 4:3, 16:9 and 1:1, one split over two transport
// packets.
Bytes MixedTransportStream() {
  constexpr uint16_t kVideoPid = 0x100;
  const Bytes split = Header(2);
  TsBuilder ts;
  ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, kVideoPid, {{0x02, kVideoPid}});
  ts.Pes(kVideoPid, Concat({Header(2), PictureData(300, 1)}));
  ts.Pes(kVideoPid, Concat({PictureData(20, 2), Header(3), PictureData(200, 3)}));
  ts.Packet(kVideoPid, Concat({PesHeader(0xE0, 0), PictureData(150, 4), Part(split, 0, 6)}),
            {.unit_start = true});
  ts.Packet(kVideoPid, Concat({Part(split, 6, split.size()), PictureData(100, 5)}));
  ts.Pes(kVideoPid, Concat({Header(1), PictureData(100, 6)}));
  return ts.bytes();
}

// H.264: SPS whose aspect_ratio_idc takes a whole byte or parts of two, with 14 and 1 (1440 x
// 1080), in a bare stream and in a transport stream.
std::vector<SpsFields> AvcSpsVariants() {
  std::vector<SpsFields> variants;
  for (const uint32_t offset : {0u, 3u, 6u, 1u}) {
    SpsFields fields;
    fields.pic_width_in_mbs_minus1 = 89;
    fields.pic_height_in_map_units_minus1 = 67;
    fields.crop = SpsFields::Crop{0, 0, 0, 4};
    fields.aspect_ratio_idc = offset == 6 ? 1 : 14;
    variants.push_back(WithAspectAt(fields, offset));
  }
  return variants;
}

Bytes AvcBareStream() {
  std::vector<Bytes> units;
  for (const SpsFields& fields : AvcSpsVariants()) {
    units.push_back(AccessUnitDelimiter());
    units.push_back(SpsNal(fields));
    units.push_back(SliceNal(150, static_cast<uint8_t>(units.size())));
  }
  return AnnexB(units);
}

Bytes AvcTransportStream() {
  constexpr uint16_t kVideoPid = 0x100;
  TsBuilder ts;
  ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, kVideoPid, {{0x1B, kVideoPid}});
  uint8_t seed = 1;
  for (const SpsFields& fields : AvcSpsVariants()) {
    // The SPS starts near the end of the PES packet's first transport packet.
    ts.Pes(kVideoPid, Concat({PictureData(150, seed++), AnnexB({SpsNal(fields)}),
                              AnnexB({SliceNal(200, seed++)})}));
  }
  return ts.bytes();
}

// An MP4 movie (its movie box after the media): the SPS of its configuration record and those in
// its samples, then the movie's own fields, the pixel-aspect box and the track header's display
// width.
Bytes AvcMovie() {
  Mp4Track track;
  track.width = 1440;
  track.height = 1080;
  track.pasp = {{4, 3}};
  track.display_width = 1920 * 65536;
  const std::vector<SpsFields> variants = AvcSpsVariants();
  track.configuration = AvcRecord({SpsNal(variants[0])});
  uint8_t seed = 1;
  for (const SpsFields& fields : variants) {
    track.samples.push_back(
        LengthPrefixed({AccessUnitDelimiter(), SpsNal(fields), SliceNal(150, seed++)}));
    track.samples.push_back(LengthPrefixed({SliceNal(120, seed++)}));
  }
  return BuildMp4({track}).bytes;
}

TEST_F(CrashStateTest, H264Streams) {
  CheckEveryCrashState({"H.264 bare stream", AvcBareStream(), 1});
  CheckEveryCrashState({"H.264 transport stream", AvcTransportStream(), 5});
  CheckEveryCrashState({"H.264 in an MP4 movie", AvcMovie(), 1});
}

// HEVC: the same with its two-byte NAL header, the field at other bits (x265's at bit 4), 14 and
// 1, and a unit of another layer between them.
std::vector<Bytes> HevcSpsUnits() {
  std::vector<Bytes> units;
  for (const uint32_t offset : {4u, 0u, 7u, 1u}) {
    HevcSpsFields fields;
    fields.pic_width_in_luma_samples = 1440;
    fields.pic_height_in_luma_samples = 1088;
    fields.conformance_window = HevcSpsFields::Window{0, 0, 0, 4};
    fields.aspect_ratio_idc = offset == 7 ? 1 : 14;
    units.push_back(HevcSpsNal(WithHevcAspectAt(fields, offset)));
  }
  units.insert(units.begin() + 2, HevcNal(33, HevcSpsRbsp({}), 1));
  return units;
}

Bytes HevcBareStream() {
  std::vector<Bytes> units = {HevcVps()};
  for (const Bytes& sps : HevcSpsUnits()) {
    units.push_back(sps);
    units.push_back(HevcSliceNal(150, static_cast<uint8_t>(units.size())));
  }
  return AnnexB(units);
}

Bytes HevcTransportStream() {
  constexpr uint16_t kVideoPid = 0x100;
  TsBuilder ts(TsFormat::kM2ts192);
  ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, kVideoPid, {{0x24, kVideoPid}});
  uint8_t seed = 1;
  for (const Bytes& sps : HevcSpsUnits()) {
    // The SPS starts near the end of the PES packet's first transport packet.
    ts.Pes(kVideoPid, Concat({PictureData(140, seed++), AnnexB({HevcAccessUnitDelimiter(), sps}),
                              AnnexB({HevcSliceNal(200, seed++)})}));
  }
  return ts.bytes();
}

TEST_F(CrashStateTest, HevcStreams) {
  CheckEveryCrashState({"HEVC bare stream", HevcBareStream(), 1});
  CheckEveryCrashState({"HEVC M2TS", HevcTransportStream(), 4});
}

TEST_F(CrashStateTest, ProgramStream) {
  CheckEveryCrashState({"program stream", MixedProgramStream()});
}

TEST_F(CrashStateTest, BareStreamOverTwoBatches) {
  Run run{"bare stream, two batches", MixedBareStreamOverTwoBatches(), 1};
  // Some 300 points, each with up to 300 unsynced byte writes (taken each on its own as well):
  // fewer random subsets keep the sanitizer build's run short.
  run.random_subsets = 3;
  CheckEveryCrashState(run);
}

TEST_F(CrashStateTest, TransportStream) {
  CheckEveryCrashState({"transport stream", MixedTransportStream()});
}

// A second conversion leaves the backup file as it is and changes the same headers again.
TEST_F(CrashStateTest, SecondConversion) {
  Run run{"second conversion", MixedProgramStream(), 1, RC_DONE};
  run.earlier_target = 3;
  CheckEveryCrashState(run);
}

// A first run stopped after one or two of the headers, then a run to another code that goes on
// with its backup file: every state of the second run restores to the original.
TEST_F(CrashStateTest, SecondConversionAfterARunCutShort) {
  for (const uint32_t stop : {1u, 2u}) {
    Run run{"second conversion after a run stopped", MixedProgramStream(), 1, RC_BACKUP_APPENDED};
    run.earlier_target = 3;
    run.earlier_stop_after = stop;
    CheckEveryCrashState(run);
  }
}

// Every state a first run may leave with a backup file (the power lost at any point of it),
// converted again to another code: the restore gives the original back.
TEST_F(CrashStateTest, EveryCutShortRunConvertedAgain) {
  Run program{"program stream cut short, converted again", MixedProgramStream()};
  program.again_target = 1;
  CheckEveryCrashState(program);
  Run avc{"H.264 bare stream cut short, converted again", AvcBareStream(), 1};
  avc.again_target = 5;
  CheckEveryCrashState(avc);
  // Cut between its two batches, the backup file lacks the second batch's lines.
  Run batches{"bare stream cut short over two batches, converted again",
              MixedBareStreamOverTwoBatches(), 1};
  batches.again_target = 2;
  batches.random_subsets = 1;
  CheckEveryCrashState(batches);
}

// Stopped before its first match: the temporary file comes and goes, no backup file stays.
TEST_F(CrashStateTest, StoppedBeforeTheFirstMatch) {
  Run run{"stopped before the first match", MixedProgramStream(), 3, RC_DONE};
  run.stop_at_abort_poll = 1;
  CheckEveryCrashState(run);
}

// --- FFmpeg's files ----------------------------------------------------------------------------

using CrashStateSamples = CrashStateTest;

TEST_F(CrashStateSamples, RealFiles) {
  struct Case {
    const char* sample;
    int target;
  };
  const Case cases[] = {{"dvd_ntsc_43.mpg", 3},  // program stream
                        {"mixed_dvd.mpg", 2},    // 16:9 and 4:3 encodes joined
                        {"ts_mpeg2.ts", 3},
                        {"hevc_pal_1611.m2ts", 2},      // HEVC, SPS fields across bytes
                        {"mp4_pal_1611_first.mp4", 2},  // the movie box before the media
                        {"mkv_pal_1611.mkv", 2}};       // the display size and CRC-32 after the SPS
  for (const Case& c : cases) {
    const std::string sample = SamplePath(c.sample);
    if (sample.empty()) {
      GTEST_SKIP() << "the FFmpeg sample " << c.sample << " is not there";
    }
    Run run{c.sample, ReadWhole(sample), c.target};
    run.convert_again = false;
    CheckEveryCrashState(run);
    if (HasFailure()) {
      return;
    }
  }
}

}  // namespace
}  // namespace quadrel::test
