/*
 * Packs the engine's reports into ProgressUpdates and sends them through the poster. Post strips
 * the fields that repeat the last posted value and delivers what remains, so the poster's last_
 * must see the updates of a run in order, from one thread.
 */
#include "app/RunHooks.h"

#include <algorithm>
#include <utility>

#include "app/ResultTexts.h"

namespace quadrel::app {
namespace {

// Keeps `field` in `update` only when it differs from what was posted last, and notes it.
template <typename T>
void DropUnchanged(std::optional<T>& field, std::optional<T>& last) {
  if (!field) {
    return;
  }
  // last starts empty, so the first value of a field always passes.
  if (last == field) {
    field.reset();
  } else {
    last = field;
  }
}

int WholePercent(float percent) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0; converting NaN
  // to int would be undefined.
  if (!(percent > 0.0f)) {
    return 0;
  }
  return static_cast<int>(std::min(percent, 100.0f));
}

}  // namespace

ProgressPoster::ProgressPoster(Deliver deliver) : deliver_(std::move(deliver)) {}

void ProgressPoster::Post(ProgressUpdate update) {
  DropUnchanged(update.progress, last_.progress);
  DropUnchanged(update.panel0, last_.panel0);
  DropUnchanged(update.panel1, last_.panel1);
  if (!update.progress && !update.panel0 && !update.panel1) {
    return;
  }
  deliver_(std::move(update));
}

RunHooks::RunHooks(ProgressPoster& poster, const std::atomic<bool>& stop)
    : poster_(poster), stop_(stop) {}

void RunHooks::ShowWalkProgress(uint32_t percent) {
  ProgressUpdate update;
  update.progress = static_cast<int>(std::min<uint32_t>(percent, 100));
  poster_.Post(std::move(update));
}

void RunHooks::ShowMatchProgress(float percent, const std::string& status_text,
                                 const std::string& time_text, const std::string& /*list_line*/) {
  ProgressUpdate update;
  update.panel0 = status_text;
  update.progress = WholePercent(percent);
  update.panel1 = time_text;
  poster_.Post(std::move(update));
  // Runs even when the poster dropped the whole update as unchanged.
  if (on_match) {
    on_match();
  }
}

void RunHooks::ShowStreamIdError(uint64_t position, const uint8_t bytes[3]) {
  ProgressUpdate update;
  update.panel0 = StreamIdErrorText(position, bytes);
  poster_.Post(std::move(update));
}

}  // namespace quadrel::app
