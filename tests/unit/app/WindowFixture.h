// A window model for one test without any window: a view that notes what it is asked to show,
// the rows in memory, and the test's thread standing in for the user-interface thread (it runs
// what the worker posts when the test pumps). Files are small streams built in the test, so the
// tests run wherever the model runs, under Wine too.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/WindowModel.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {

class NotingView : public app::WindowView {
public:
  // What the window showed when its result window came up.
  struct ResultShown {
    std::string memo;
    std::string panel0;
    int progress = -1;
    bool busy = true;
  };

  app::WindowModel* model = nullptr;  // set once the model exists
  bool acknowledge_results = false;   // press the result window's button

  std::vector<std::string> messages;
  std::vector<ResultShown> results;
  std::vector<std::string> memo;
  std::string panels[2];
  int progress = 0;
  std::string clipboard = "left over";
  bool manual = false;
  std::vector<std::string> choices;
  int runs_finished = 0;

  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ClearResults() override { memo.clear(); }
  void AppendResult(const std::string& file_name, const std::string& status) override {
    memo.push_back(file_name);
    memo.push_back(status);
  }
  void ShowResultWindow() override {
    results.push_back({model->ResultText(), panels[0], progress, model->Busy()});
    if (acknowledge_results) {
      model->ResultAcknowledged();
    }
  }
  void SetPanelText(int panel, const std::string& text) override { panels[panel] = text; }
  void SetProgress(int percent) override { progress = percent; }
  void SetClipboardText(const std::string& text) override { clipboard = text; }
  void ShowMode(bool manual_mode) override { manual = manual_mode; }
  void SetTargetChoices(const std::vector<std::string>& names) override { choices = names; }
  void ProcessEvents() override { RunPosted(); }
  void Post(std::function<void()> task) override {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(task));
  }
  void RunFinished() override { ++runs_finished; }

  // Runs what was posted so far, in order. True when there was anything.
  bool RunPosted() {
    bool ran = false;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (posted_.empty()) {
          return ran;
        }
        task = std::move(posted_.front());
        posted_.pop_front();
      }
      task();
      ran = true;
    }
  }

  // Runs what is posted until `done` holds; false after a minute without.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
      if (!RunPosted()) {
        if (std::chrono::steady_clock::now() > deadline) {
          return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return true;
  }

private:
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
};

class WindowFixture : public ::testing::Test {
protected:
  void SetUp() override { MakeModel(); }

  void TearDown() override { release_ = true; }

  // A new model over a new list, reading the settings file as it stands.
  app::WindowModel& MakeModel() {
    model_.reset();
    rows_ = std::make_unique<app::RowTable>();
    app::WindowModel::Options options;
    options.settings_path = dir_.File("quadrel.ini");
    options.open_wait = [](uint32_t) {};
    options.on_match = [this](const std::string& path) { HoldIfAsked(path); };
    model_ = std::make_unique<app::WindowModel>(view_, *rows_, options);
    view_.model = model_.get();
    held_model_ = model_.get();
    return *model_;
  }

  // Runs a command that starts a run and waits for the run's end.
  bool RunThrough(void (app::WindowModel::*command)()) {
    const int before = view_.runs_finished;
    (model_.get()->*command)();
    return view_.PumpUntil([&] { return view_.runs_finished > before; });
  }

  std::string Cell(size_t row, app::Column column) const {
    const auto found = rows_->FindRow(rows_->RowIdAt(row));
    return found ? found->cells[column] : std::string();
  }

  // The next conversion of `path` stops at its first match until Release() or a stop.
  void HoldAtFirstMatch(const std::string& path) {
    hold_path_ = path;
    reached_ = false;
    release_ = false;
  }
  bool WaitUntilHeld() {
    return view_.PumpUntil([this] { return reached_.load(); });
  }
  void Release() { release_ = true; }

  std::string File(const std::string& name) const { return dir_.File(name); }

  TempDir dir_;
  NotingView view_;
  std::unique_ptr<app::RowTable> rows_;
  std::unique_ptr<app::WindowModel> model_;

private:
  // On the worker thread.
  void HoldIfAsked(const std::string& path) {
    if (path != hold_path_ || reached_.exchange(true)) {
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The model is read through a pointer of its own: while it goes, model_ is empty already.
    while (!release_ && !held_model_->AbortRequested() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::string hold_path_;  // set only while no run goes on
  app::WindowModel* held_model_ = nullptr;
  std::atomic<bool> reached_{false};
  std::atomic<bool> release_{true};
};

}  // namespace quadrel::test
