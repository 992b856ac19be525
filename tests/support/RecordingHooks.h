// EngineHooks that log every call in order, answer AbortRequested as scripted, and let a test
// look at the files at the moment of a call ("the position was on record before the byte
// changed" is one assertion in `on_event`).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Engine.h"

namespace quadrel::test {

struct HookEvent {
  enum class Kind { kPump, kAbortRequested, kWalkProgress, kMatchProgress, kStreamIdError };
  Kind kind = Kind::kPump;
  uint32_t walk_percent = 0;   // kWalkProgress
  float match_percent = 0.0f;  // kMatchProgress
  std::string status_text;     // kMatchProgress
  std::string time_text;       // kMatchProgress
  std::string list_line;       // kMatchProgress
  uint64_t position = 0;       // kStreamIdError
  uint8_t bytes[3] = {};       // kStreamIdError
};

class RecordingHooks : public EngineHooks {
public:
  void Pump() override;
  bool AbortRequested() override;
  void ShowWalkProgress(uint32_t percent) override;
  void ShowMatchProgress(float percent, const std::string& status_text,
                         const std::string& time_text, const std::string& list_line) override;
  void ShowStreamIdError(uint64_t position, const uint8_t bytes[3]) override;

  // AbortRequested answers true from its `n`-th call on (1: at once); 0 never.
  void StopAtAbortPoll(uint32_t n) { stop_at_poll_ = n; }
  // AbortRequested answers true once this many matches were shown.
  void StopAfterMatches(uint32_t n) { stop_after_matches_ = n; }

  // Called after each event is logged.
  std::function<void(const HookEvent&)> on_event;

  std::vector<HookEvent> events;
  std::vector<HookEvent> Of(HookEvent::Kind kind) const;
  // One line per event; with `with_time` false the time texts are left out (they depend on the
  // clock).
  std::string Log(bool with_time = false) const;

private:
  void Record(HookEvent event);

  uint32_t polls_ = 0;
  uint32_t matches_ = 0;
  uint32_t stop_at_poll_ = 0;
  uint32_t stop_after_matches_ = 0;
};

}  // namespace quadrel::test
