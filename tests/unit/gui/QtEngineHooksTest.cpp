/*
 * Calls the engine's progress hooks on a worker thread and checks which updates reach a receiver
 * living on the test's thread, in what order and with which fields set. Each delivered update
 * becomes one line of text, so a single vector comparison covers count, order and content. The
 * last test drops the worker and deletes the receiver while a post is still queued.
 */
#include "gui/QtEngineHooks.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quadrel::test {
namespace {

using gui::ProgressUpdate;

// Shows an update as one line: "progress|panel0|panel1", "-" for a field left unchanged.
std::string Line(const ProgressUpdate& update) {
  // A field set to an empty text shows as nothing, unlike "-": "-|x|" clears panel1, "-|x|-"
  // leaves it alone.
  const auto text = [](const std::optional<QString>& field) {
    return field ? field->toStdString() : std::string("-");
  };
  return (update.progress ? std::to_string(*update.progress) : std::string("-")) + "|" +
         text(update.panel0) + "|" + text(update.panel1);
}

class Hooks : public testing::Test {
protected:
  // Runs `calls` on a thread of its own, as the engine would, then lets the posts arrive.
  void OnWorker(const std::function<void(gui::QtEngineHooks&)>& calls) {
    std::thread worker([&] {
      gui::ProgressPoster poster(&receiver_, [this](const ProgressUpdate& update) {
        shown_.push_back(Line(update));
        on_ui_thread_ = on_ui_thread_ && QThread::currentThread() == receiver_.thread();
      });
      gui::QtEngineHooks hooks(poster, stop_);
      calls(hooks);
    });
    // Joining first means every post is queued before events run, and that the poster and hooks
    // are already gone when the updates are delivered.
    worker.join();
    QCoreApplication::processEvents();
  }

  QObject receiver_;
  std::atomic<bool> stop_{false};
  std::vector<std::string> shown_;
  bool on_ui_thread_ = true;
};

TEST_F(Hooks, PostOnlyWhatChangedToTheReceiversThread) {
  OnWorker([](gui::QtEngineHooks& hooks) {
    hooks.Pump();
    hooks.ShowWalkProgress(5);
    hooks.ShowWalkProgress(5);  // dropped
    hooks.ShowWalkProgress(6);
    hooks.ShowMatchProgress(6.9f, "処理中(6%)", "", "list line not shown");  // the texts only
    hooks.ShowMatchProgress(6.2f, "処理中(6%)", "", "");                     // dropped
    // 49.99 arrives as 49, cut off and not rounded; the 150 below is capped at 100 while its text
    // keeps 150%.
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
  EXPECT_TRUE(on_ui_thread_);
}

TEST_F(Hooks, AbortRequestedReadsTheWindowsFlagAndMatchesCanBeHeld) {
  std::vector<bool> answers;
  int matches = 0;
  OnWorker([&](gui::QtEngineHooks& hooks) {
    hooks.on_match = [&] { ++matches; };
    answers.push_back(hooks.AbortRequested());
    // Set between two calls on the same hooks object, so the second answer is true only if the
    // flag is read anew.
    stop_ = true;
    answers.push_back(hooks.AbortRequested());
    hooks.ShowMatchProgress(1.0f, "処理中(1%)", "", "");
  });
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
  EXPECT_EQ(matches, 1);
}

// A receiver deleted before its posts arrive takes them with it.
TEST_F(Hooks, PostsToADeletedReceiverAreDropped) {
  auto* receiver = new QObject;
  int shown = 0;
  {
    gui::ProgressPoster poster(receiver, [&shown](const ProgressUpdate&) { ++shown; });
    ProgressUpdate update;
    update.progress = 1;
    poster.Post(update);
  }
  // No events have run since Post, so the update is still queued here.
  delete receiver;
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace quadrel::test
