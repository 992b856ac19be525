// The rewrite engine over arbitrary files. The first three bytes choose the run, the rest is the
// video:
//   byte 0: bit 0 area search, bit 1 header-list mode, bit 2 stop at the abort poll given by
//           bits 3-7 (a stop requested part way);
//   byte 1: low four bits the target aspect, bits 4-5 the read block size (1 MiB, 65,535, 4096
//           or 7 bytes, the last for inputs up to 8 KiB), bits 6-7 how the video is read (mapped
//           windows of 4 MiB, 4 KiB or 64 KiB, or reads alone): results must not depend on them;
//   byte 2: the header search limit (255 stands for the usual 256).
// After each run the engine's properties are checked (tests/hardening/EngineProperties.h, for
// MPEG video or H.264 as the container layer takes the file); a
// converted file is converted a second time, which may only add lines for positions its backup
// file does not hold, after which the backup file must still give the original back. Any read or
// write of the video outside its size aborts (IoWatch).
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/Pairing.h"
#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "core/undo/SideFiles.h"
#include "scripts/fuzz/FuzzSupport.h"
#include "scripts/fuzz/IoWatch.h"
#include "tests/hardening/EngineProperties.h"

namespace {

using namespace quadrel;

class QuietHooks : public EngineHooks {
public:
  explicit QuietHooks(uint32_t stop_at_poll) : stop_at_poll_(stop_at_poll) {}
  void Pump() override {}
  bool AbortRequested() override { return stop_at_poll_ != 0 && ++polls_ >= stop_at_poll_; }
  void ShowWalkProgress(uint32_t percent) override {
    if (percent > 100) {
      fuzz::Violation("walk progress above 100");
    }
  }
  void ShowMatchProgress(float percent, const std::string&, const std::string&,
                         const std::string&) override {
    if (!(percent >= 0.0f && percent <= 100.0f)) {
      fuzz::Violation("match percent outside 0-100");
    }
  }
  void ShowStreamIdError(uint64_t, const uint8_t*) override {}

private:
  uint32_t stop_at_poll_;
  uint32_t polls_ = 0;
};

constexpr size_t kBlockSizes[] = {kDefaultReadBlockSize, 65535, 4096, 7};
constexpr size_t kWindowSizes[] = {kMapWindowSize, 4096, 65536, 0};

// How the engine takes the video of the file, as the conversion opens it: for parameter sets
// (H.264, HEVC), and in a container that declares the aspect itself.
struct Taken {
  bool avc = false;
  bool own_fields = false;
};
Taken TakenAs(const std::string& path) {
  auto file = File::Open(path, AccessMode::kRead);
  if (!file) {
    return {};
  }
  ByteSource source(*file, file->size(), kDefaultReadBlockSize);
  if (!source.Allocate()) {
    return {};
  }
  const auto opened = OpenVideo(source, {});
  if (!opened) {
    // A movie or Matroska file without video to convert is refused as such, whatever its bytes
    // hold that looks like a sequence header.
    std::array<uint8_t, 8> head{};
    const bool read = source.CopyAside(0, head.data(), head.size()) == head.size();
    const std::string type(head.begin() + 4, head.end());
    const bool movie = type == "ftyp" || type == "moov" || type == "mdat" || type == "free" ||
                       type == "skip" || type == "wide";
    const bool matroska = head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF && head[3] == 0xA3;
    return {false, read && (movie || matroska)};
  }
  const std::string kind = opened->file ? opened->file->kind_name() : "";
  return {opened->video->declaration_kind() == DeclarationKind::kParameterSet,
          !kind.empty() && kind != "TS" && kind != "M2TS"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Workspace workspace;
  static const std::string video = workspace.File("clip.mpg");
  static const std::string backup_path = workspace.File("clip.ini");
  static const std::string list_path = workspace.File("clip.txt");
  if (size < 3) {
    return 0;
  }
  const uint8_t mode = data[0];
  const uint8_t options = data[1];
  const uint32_t limit = data[2] == 255 ? 256u : data[2];
  const uint8_t* bytes = data + 3;
  const size_t length = size - 3;

  fuzz::RemoveFile(backup_path);
  fuzz::RemoveFile(list_path);
  fuzz::WriteBytes(video, bytes, length);

  ConversionJob job;
  job.path = video;
  job.target_aspect = options & 0x0F;
  job.flags = static_cast<uint8_t>(((mode & 1) ? FLAG_AREA_SEARCH : 0) |
                                   ((mode & 2) ? FLAG_LIST_HEADERS : 0));
  QuietHooks hooks((mode & 4) ? 1u + (mode >> 3) : 0u);
  fuzz::WatchFile(video, length);
  // Blocks of 7 bytes make a read call per 7 bytes: kept to short inputs, which find the same
  // splits at block edges without slowing the search down.
  size_t block = kBlockSizes[(options >> 4) & 3];
  if (block < 4096 && length > 8192) {
    block = 4096;
  }
  const size_t window = kWindowSizes[(options >> 6) & 3];
  const int32_t rc = RewriteAspect(job, hooks, limit, block, window);
  fuzz::StopWatching();

  test::EngineRun run;
  run.before.assign(bytes, bytes + length);
  run.after = fuzz::ReadBytes(video);
  run.rc = rc;
  run.target_aspect = job.target_aspect;
  run.listing = (job.flags & FLAG_LIST_HEADERS) != 0;
  run.backup_exists = fuzz::Exists(backup_path);
  if (run.backup_exists) {
    run.backup = ReadBackupFile(backup_path);
  }
  run.list_exists = fuzz::Exists(list_path);
  const Taken taken = TakenAs(video);
  run.avc = taken.avc;
  run.own_fields = taken.own_fields;
  const std::string fault = test::CheckEngineProperties(run);
  if (!fault.empty()) {
    fuzz::Violation(fault);
  }

  // Converting again goes on with the backup file: it only grows, by the lines of positions it
  // did not hold, each once, and the undo stays whole. (The second walk may go elsewhere than the
  // first: a byte the first changed can now read as part of a start code, and the first may have
  // been stopped.)
  if (rc == RC_BACKUP_CREATED) {
    const std::vector<uint8_t> backup_before = fuzz::ReadBytes(backup_path);
    ConversionJob again = job;
    again.target_aspect = (job.target_aspect + 1) & 0x0F;
    QuietHooks quiet(0);
    fuzz::WatchFile(video, length);
    const int32_t second = RewriteAspect(again, quiet, limit, block, window);
    fuzz::StopWatching();
    if (second != RC_DONE && second != RC_BACKUP_APPENDED && second != RC_NO_START_CODE &&
        second != RC_SEARCH_LIMIT && !(run.avc && test::IsAvcRefusal(second)) &&
        !(run.own_fields && (second == RC_DAMAGED_STRUCTURE || second == RC_NO_CONTAINER_ROOM))) {
      fuzz::Violation("a second conversion gave " + std::to_string(second));
    }
    const std::vector<uint8_t> backup_after = fuzz::ReadBytes(backup_path);
    if (backup_after.size() < backup_before.size() ||
        !std::equal(backup_before.begin(), backup_before.end(), backup_after.begin())) {
      fuzz::Violation("a second conversion changed what the backup file held");
    }
    if ((second == RC_DONE) != (backup_after == backup_before) && second >= 0) {
      fuzz::Violation("a second conversion's result does not tell whether it recorded anything");
    }
    const std::vector<uint8_t> after = fuzz::ReadBytes(video);
    if (after.size() != length) {
      fuzz::Violation("a second conversion changed the size");
    }
    if (const std::string undo = test::CheckUndoIsWhole(run.before, after, backup_path);
        !undo.empty()) {
      fuzz::Violation("after a second conversion: " + undo);
    }
  }
  return 0;
}
