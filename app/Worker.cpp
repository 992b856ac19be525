/*
 * Tasks pass through a queue guarded by one mutex, and one condition variable carries the signals:
 * work queued, ending requested, task finished.
 */
#include "app/Worker.h"

#include <utility>

namespace quadrel::app {

Worker::~Worker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void Worker::Start(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { Loop(); });
    }
  }
  // WaitForDone() callers share this variable with the loop, so waking just one waiter could miss
  // the loop.
  changed_.notify_all();
}

void Worker::WaitForDone() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return tasks_.empty() && !running_task_; });
}

void Worker::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
    if (tasks_.empty()) {
      return;  // ending, with nothing left to run
    }
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    running_task_ = true;
    // Unlocked during the task so Start() can queue more; running_task_ keeps WaitForDone()
    // waiting even when the queue is empty.
    lock.unlock();
    task();
    task = nullptr;  // what it holds goes before the worker counts as idle
    lock.lock();
    running_task_ = false;
    changed_.notify_all();
  }
}

}  // namespace quadrel::app
