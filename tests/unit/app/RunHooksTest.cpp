// The engine's hooks of the window model: on the worker thread they hand on only what changed,
// read the window's abort flag, and let a test hold a run at a match.
#include "app/RunHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quadrel::test {
namespace {

using app::ProgressUpdate;

// Shows an update as one line: "progress|panel0|panel1", "-" for a field left unchanged.
std::string Line(const ProgressUpdate& update) {
  const auto text = [](const std::optional<std::string>& field) {
    return field ? *field : std::string("-");
  };
  return (update.progress ? std::to_string(*update.progress) : std::string("-")) + "|" +
         text(update.panel0) + "|" + text(update.panel1);
}

class Hooks : public testing::Test {
protected:
  // Runs `calls` on a thread of its own, as the engine would.
  void OnWorker(const std::function<void(app::RunHooks&)>& calls) {
    std::thread worker([&] {
      app::ProgressPoster poster(
          [this](const ProgressUpdate& update) { shown_.push_back(Line(update)); });
      app::RunHooks hooks(poster, stop_);
      calls(hooks);
    });
    worker.join();
  }

  std::atomic<bool> stop_{false};
  std::vector<std::string> shown_;
};

TEST_F(Hooks, PostOnlyWhatChanged) {
  OnWorker([](app::RunHooks& hooks) {
    hooks.Pump();
    hooks.ShowWalkProgress(5);
    hooks.ShowWalkProgress(5);  // dropped
    hooks.ShowWalkProgress(6);
    hooks.ShowMatchProgress(6.9f, "処理中(6%)", "", "list line not shown");  // the texts only
    hooks.ShowMatchProgress(6.2f, "処理中(6%)", "", "");                     // dropped
    hooks.ShowMatchProgress(49.99f, "処理中(49%)", "経過/残り時間 0:01/約1秒", "");
    hooks.ShowMatchProgress(150.0f, "処理中(150%)", "経過/残り時間 0:01/約1秒", "");
    const uint8_t bytes[3] = {0x00, 0x00, 0x02};
    hooks.ShowStreamIdError(0x12, bytes);
  });
  const std::vector<std::string> expected = {
      "5|-|-",
      "6|-|-",
      "-|処理中(6%)|",
      "49|処理中(49%)|経過/残り時間 0:01/約1秒",
      "100|処理中(150%)|-",
      "-|ストリームIDが見つかりません(pos:0x12 0 0 0x2)|-",
  };
  EXPECT_EQ(shown_, expected);
}

TEST_F(Hooks, AbortRequestedReadsTheWindowsFlagAndMatchesCanBeHeld) {
  std::vector<bool> answers;
  int matches = 0;
  OnWorker([&](app::RunHooks& hooks) {
    hooks.on_match = [&] { ++matches; };
    answers.push_back(hooks.AbortRequested());
    stop_ = true;
    answers.push_back(hooks.AbortRequested());
    hooks.ShowMatchProgress(1.0f, "処理中(1%)", "", "");
  });
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
  EXPECT_EQ(matches, 1);
}

}  // namespace
}  // namespace quadrel::test
