#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace razezi {

// Work running on a thread of its own, whose failure is carried back to the
// thread that waits for it.
class WorkerThread {
public:
  // Starts `work`. `ended`, when given, runs on the worker thread once the
  // work has ended, whether it returned or threw.
  explicit WorkerThread(std::function<void()> work, std::function<void()> ended = {});
  // Waits for the work if nobody has; a failure not yet rethrown is dropped.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Waits for the work to end.
  void join();
  // Waits for the work to end, then rethrows here what it threw, if it threw.
  void finish();

private:
  std::function<void()> work_;
  std::function<void()> ended_;
  std::exception_ptr failure_;
  std::thread thread_;  // last: it starts once the rest is in place
};

}  // namespace razezi
