// What the hardening tests share: the count of the process's open descriptors, a scratch folder,
// and running the engine once with its properties checked. Faults come from the support
// library's FaultPlan, keyed by file and operation.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/Engine.h"
#include "core/io/platform/LargeFile.h"
#include "core/undo/SideFiles.h"
#include "tests/hardening/EngineProperties.h"
#include "tests/support/FaultPlan.h"
#include "tests/support/RecordingHooks.h"
#include "tests/support/StreamBuilder.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {

// A whole file in one read (these tests read a 2 MiB video hundreds of times).
inline Bytes ReadWhole(const std::string& path) {
  Bytes bytes(std::filesystem::file_size(path));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  if (file != nullptr) {
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
  }
  return bytes;
}

// Descriptors the process holds open.
inline size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// The side files of a video, named as the engine names them.
inline std::string SidePath(const std::string& video, const char* extension) {
  return BuildSideFilePath(video).value_or(std::string()) + extension;
}

// Runs the engine on `video` (its bytes were `before`), under `faults` when given (only the
// engine: the reading afterwards is the test's own), and gathers what the properties need.
inline EngineRun RunEngine(const std::string& video, const Bytes& before, int32_t target,
                           uint8_t flags = 0, size_t block = kDefaultReadBlockSize,
                           bool clean = true, FaultPlan* faults = nullptr,
                           size_t window = kDefaultMapWindowSize) {
  RecordingHooks hooks;
  ConversionJob job;
  job.path = video;
  job.target_aspect = target;
  job.flags = flags;
  EngineRun run;
  {
    std::optional<ScopedFaultPlan> scope;
    if (faults != nullptr) {
      scope.emplace(*faults);
    }
    run.rc = RewriteAspect(job, hooks, kDefaultHeaderSearchLimit, block, window);
  }
  run.before = before;
  run.after = ReadWhole(video);
  run.target_aspect = target;
  run.listing = (flags & FLAG_LIST_HEADERS) != 0;
  run.clean = clean;
  const std::string backup = SidePath(video, kBackupFileExtension);
  run.backup_exists = FileExists(backup);
  if (run.backup_exists) {
    run.backup = ReadBackupFile(backup);
  }
  run.list_exists = FileExists(SidePath(video, kHeaderListFileExtension));
  return run;
}

// Writes each line's former byte back at the position it lists; false when the backup file is
// not there or does not parse.
inline bool RestoreFromBackup(const std::string& video) {
  const auto contents = ReadBackupFile(SidePath(video, kBackupFileExtension));
  if (!contents) {
    return false;
  }
  Bytes bytes = ReadWhole(video);
  for (size_t k = 0; k < contents->positions.size(); ++k) {
    if (contents->positions[k] >= bytes.size()) {
      return false;
    }
    bytes[contents->positions[k]] = contents->former_bytes[k];
  }
  WriteFile(video, bytes);
  return true;
}

}  // namespace quadrel::test
