/*
 * Logs the engine's callbacks for a test and plays the user who asks to stop. Each hook turns its
 * arguments into an event and hands it to Record, which stores it and then calls the test's
 * callback. Polls and shown matches are counted on the way, and those counts decide the answer to
 * the next abort poll. Of and Log read the same stored events afterwards, in call order.
 */
#include "tests/support/RecordingHooks.h"

#include <cstdio>

namespace quadrel::test {

// The event is stored before the callback runs, so a callback that looks at `events` finds the
// current one last. The reference it gets points into that vector and holds only until the vector
// grows.
void RecordingHooks::Record(HookEvent event) {
  events.push_back(std::move(event));
  if (on_event) {
    on_event(events.back());
  }
}

namespace {

HookEvent Event(HookEvent::Kind kind) {
  HookEvent event;
  event.kind = kind;
  return event;
}

}  // namespace

void RecordingHooks::Pump() {
  Record(Event(HookEvent::Kind::kPump));
}

bool RecordingHooks::AbortRequested() {
  // Counted before the comparison, so StopAtAbortPoll(3) gives false, false, then true from the
  // third poll on.
  ++polls_;
  Record(Event(HookEvent::Kind::kAbortRequested));
  // Evaluated after Record, so a limit set inside `on_event` already counts for this poll. A limit
  // of 0 switches its condition off.
  return (stop_at_poll_ != 0 && polls_ >= stop_at_poll_) ||
         (stop_after_matches_ != 0 && matches_ >= stop_after_matches_);
}

void RecordingHooks::ShowWalkProgress(uint32_t percent) {
  HookEvent event = Event(HookEvent::Kind::kWalkProgress);
  event.walk_percent = percent;
  Record(std::move(event));
}

void RecordingHooks::ShowMatchProgress(float percent, const std::string& status_text,
                                       const std::string& time_text, const std::string& list_line) {
  ++matches_;
  HookEvent event = Event(HookEvent::Kind::kMatchProgress);
  event.match_percent = percent;
  event.status_text = status_text;
  event.time_text = time_text;
  event.list_line = list_line;
  Record(std::move(event));
}

void RecordingHooks::ShowStreamIdError(uint64_t position, const uint8_t bytes[3]) {
  HookEvent event = Event(HookEvent::Kind::kStreamIdError);
  event.position = position;
  // The array parameter is really a pointer; copying the bytes lets the event outlive the caller's
  // buffer.
  for (int i = 0; i < 3; ++i) {
    event.bytes[i] = bytes[i];
  }
  Record(std::move(event));
}

std::vector<HookEvent> RecordingHooks::Of(HookEvent::Kind kind) const {
  std::vector<HookEvent> found;
  for (const HookEvent& event : events) {
    if (event.kind == kind) {
      found.push_back(event);
    }
  }
  return found;
}

std::string RecordingHooks::Log(bool with_time) const {
  std::string log;
  char line[256];
  for (const HookEvent& e : events) {
    switch (e.kind) {
      case HookEvent::Kind::kPump:
        log += "pump\n";
        break;
      case HookEvent::Kind::kAbortRequested:
        log += "abort?\n";
        break;
      case HookEvent::Kind::kWalkProgress:
        std::snprintf(line, sizeof line, "walk %u\n", e.walk_percent);
        log += line;
        break;
      case HookEvent::Kind::kMatchProgress:
        // Nine significant digits tell any two different float values apart, so a changed
        // percentage shows in the log.
        std::snprintf(line, sizeof line, "match %.9g [%s] [%s] [%s]\n",
                      static_cast<double>(e.match_percent), e.status_text.c_str(),
                      with_time ? e.time_text.c_str() : "-", e.list_line.c_str());
        log += line;
        break;
      case HookEvent::Kind::kStreamIdError:
        std::snprintf(line, sizeof line, "stream id error %llu %02x %02x %02x\n",
                      static_cast<unsigned long long>(e.position), e.bytes[0], e.bytes[1],
                      e.bytes[2]);
        log += line;
        break;
    }
  }
  return log;
}

}  // namespace quadrel::test
