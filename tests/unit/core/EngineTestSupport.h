// What the engine tests share: running RewriteAspect on a stream in a temporary folder and
// collecting everything it left behind.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/undo/Restore.h"
#include "tests/support/RecordingHooks.h"
#include "tests/support/StreamBuilder.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {

inline constexpr uint8_t kVideo = 0xE0;
inline constexpr uint8_t kOtherVideo = 0xE1;
inline constexpr uint8_t kAudio = 0xC0;
inline constexpr uint8_t kPrivate = 0xBD;

// 720 x 480, aspect code 2 (4:3), frame-rate code 4 (29.97): byte 7 is 0x24, 36.
inline Bytes Header43() {
  return SequenceHeader(720, 480, 2, 4);
}

// A way for the engine to read the video: in blocks of `block` bytes, or through mapped windows of
// `window` bytes (rounded up to the platform's unit: a page, 64 KiB on Windows) that hand on at
// most `block` bytes at a time. Results never depend on it.
struct ReadWay {
  size_t block = kDefaultReadBlockSize;
  size_t window = 0;  // 0: read in blocks, never mapped
};

// Reads of several sizes, then windows of several sizes with blocks of several sizes within them.
inline constexpr ReadWay kReadWays[] = {
    {1048576, 0},    {65535, 0},     {4096, 0}, {7, 0}, {1048576, kMapWindowSize},
    {1048576, 4096}, {65535, 65536}, {7, 4096},
};

inline std::string Describe(const ReadWay& way) {
  return "block " + std::to_string(way.block) +
         (way.window == 0 ? ", read" : ", window " + std::to_string(way.window));
}

struct Outcome {
  int32_t rc = 0;
  uint64_t fail_position = 0;
  uint64_t headers_left = 0;
  uint64_t headers_changed = 0;
  Bytes video;
  std::optional<std::string> backup;  // the backup file's text, if there is one
  std::optional<std::string> list;    // the header list file's text, if there is one
  std::string log;                    // the hook calls, time texts left out
  std::vector<HookEvent> events;
};

inline std::optional<std::string> TextIfThere(const std::string& path) {
  return FileExists(path) ? std::optional<std::string>(ReadText(path)) : std::nullopt;
}

// Positions where two equally long byte strings differ.
inline std::vector<uint64_t> ChangedPositions(const Bytes& before, const Bytes& after) {
  std::vector<uint64_t> changed;
  EXPECT_EQ(before.size(), after.size());
  for (size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
    if (before[i] != after[i]) {
      changed.push_back(i);
    }
  }
  return changed;
}

inline std::string BackupText(int former_byte, const std::vector<uint64_t>& positions) {
  std::string text = std::to_string(former_byte) + "\r\n";
  for (const uint64_t position : positions) {
    text += std::to_string(position) + "\r\n";
  }
  return text;
}

// One line of a backup file: a position, and the header's own former byte when it differs from
// the first line's (-1: none).
struct BackupLine {
  uint64_t position = 0;
  int own_byte = -1;
};

inline std::string MixedBackupText(int former_byte, const std::vector<BackupLine>& lines) {
  std::string text = std::to_string(former_byte) + "\r\n";
  for (const BackupLine& line : lines) {
    text += std::to_string(line.position);
    if (line.own_byte >= 0) {
      text += " " + std::to_string(line.own_byte);
    }
    text += "\r\n";
  }
  return text;
}

class EngineTest : public testing::Test {
protected:
  std::string BackupPath() const { return dir_.File("clip.ini"); }
  std::string ListPath() const { return dir_.File("clip.txt"); }

  // Runs the engine on the video as it stands in the folder.
  Outcome Run(int target, uint8_t flags = 0, uint32_t limit = kDefaultHeaderSearchLimit,
              size_t block_size = kDefaultReadBlockSize, RecordingHooks* hooks = nullptr) {
    RecordingHooks own_hooks;
    RecordingHooks& used = hooks != nullptr ? *hooks : own_hooks;
    ConversionJob job;
    job.path = video_path_;
    job.target_aspect = target;
    job.flags = flags;
    job.fail_position = 0;
    Outcome outcome;
    outcome.rc = RewriteAspect(job, used, limit, block_size, window_size_);
    outcome.fail_position = job.fail_position;
    outcome.headers_left = job.headers_left;
    outcome.headers_changed = job.headers_changed;
    outcome.video = ReadFile(video_path_);
    outcome.backup = TextIfThere(BackupPath());
    outcome.list = TextIfThere(ListPath());
    outcome.log = used.Log();
    outcome.events = used.events;
    return outcome;
  }

  // Writes `stream` as the video, then runs the engine on it.
  Outcome Convert(const Bytes& stream, int target, uint8_t flags = 0,
                  uint32_t limit = kDefaultHeaderSearchLimit,
                  size_t block_size = kDefaultReadBlockSize, RecordingHooks* hooks = nullptr) {
    WriteFile(video_path_, stream);
    return Run(target, flags, limit, block_size, hooks);
  }

  // Restores the video in the folder and requires the original back, byte for byte, with the
  // backup file only read, and `lines` positions written when given.
  void ExpectRestored(const Bytes& original, std::optional<uint64_t> lines = std::nullopt) {
    const std::string backup = ReadText(BackupPath());
    const RestoreResult r = RestoreFile(video_path_);
    EXPECT_EQ(r.status, RestoreStatus::kRestored);
    if (lines) {
      EXPECT_EQ(r.bytes_written, *lines);
    }
    EXPECT_EQ(FirstDifference(original, ReadFile(video_path_)), "equal");
    EXPECT_EQ(ReadText(BackupPath()), backup);
  }

  void RemoveSideFiles() {
    std::filesystem::remove(BackupPath());
    std::filesystem::remove(ListPath());
  }

  TempDir dir_;
  std::string video_path_ = dir_.File("clip.mpg");
  // The engine's mapped windows (0: it reads the video in blocks instead).
  size_t window_size_ = kDefaultMapWindowSize;
};

}  // namespace quadrel::test
