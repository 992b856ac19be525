// The window programs' side of the engine: what the engine (or a restore) reports on the worker
// thread is handed on as a ProgressUpdate to be shown on the user-interface thread, and a stop is
// read from the window's atomic abort flag. Only changes are handed on, so a long walk does not
// flood the window's event queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Engine.h"

namespace quadrel::app {

// What the main window shows of a run: the position of ProgressBar1 and the texts of panels 0
// and 1 of StatusBar1. A field left empty is not changed.
struct ProgressUpdate {
  std::optional<int> progress;
  std::optional<std::string> panel0;
  std::optional<std::string> panel1;
};

// Hands updates from any one thread to `deliver`, which takes them to the window's thread.
// Fields equal to the ones posted last are dropped; an update left with nothing is not posted.
// Not itself thread-safe: one poster per worker.
class ProgressPoster {
public:
  using Deliver = std::function<void(ProgressUpdate update)>;

  explicit ProgressPoster(Deliver deliver);

  void Post(ProgressUpdate update);

private:
  Deliver deliver_;
  ProgressUpdate last_;
};

class RunHooks : public EngineHooks {
public:
  // `stop` is the window's abort flag; it must outlive the hooks.
  RunHooks(ProgressPoster& poster, const std::atomic<bool>& stop);

  // Called on the engine's thread at each matched header, after its progress was posted and
  // before its byte changes. For tests: holds a run at a known point.
  std::function<void()> on_match;

  // Nothing to do: the engine runs off the user-interface thread, whose events run on their own.
  void Pump() override {}
  bool AbortRequested() override { return stop_.load(); }
  // ProgressBar1.
  void ShowWalkProgress(uint32_t percent) override;
  // Panel 0 the status text, ProgressBar1 the percent truncated, panel 1 the time text; the header
  // list line is not shown.
  void ShowMatchProgress(float percent, const std::string& status_text,
                         const std::string& time_text, const std::string& list_line) override;
  // Panel 0 "ストリームIDが見つかりません(pos:...)".
  void ShowStreamIdError(uint64_t position, const uint8_t bytes[3]) override;

private:
  ProgressPoster& poster_;
  const std::atomic<bool>& stop_;
};

}  // namespace quadrel::app
