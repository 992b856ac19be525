// One worker thread that runs the tasks handed to it one after the other, in the order given.
// The window's runs hand it one row at a time, so the window stays responsive while a file is
// converted or restored.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quadrel::app {

class Worker {
public:
  Worker() = default;
  // Runs the tasks still queued, then ends the thread.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues `task`; the thread is started with the first one. Any thread may call it.
  void Start(std::function<void()> task);

  // Returns once every task queued so far has run.
  void WaitForDone();

private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool running_task_ = false;
  bool ending_ = false;
  std::thread thread_;  // last: started once the state above exists
};

}  // namespace quadrel::app
