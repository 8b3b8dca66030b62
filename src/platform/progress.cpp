/*
 * Keeps the latest progress report as one atomic count of millionths, and runs a piece of work on
 * a thread of its own with a reporter that the work writes to while another thread samples it.
 */
#include "platform/progress.h"

#include "platform/worker_thread.h"

namespace razezi {

void LatestProgress::report(std::uint64_t done, std::uint64_t total) noexcept {
  constexpr std::uint64_t Whole = 1'000'000;
  // Finished, overshot or without a known total, the work counts as whole; otherwise the share is
  // truncated, e.g. 1 of 3 gives 333333 millionths.
  const std::uint64_t value =
      total == 0 || done >= total
          ? Whole
          : static_cast<std::uint64_t>(static_cast<double>(done) / static_cast<double>(total) *
                                       static_cast<double>(Whole));
  // Relaxed order is enough: the value is one word and orders no other memory.
  millionths_.store(value, std::memory_order_relaxed);
}

double LatestProgress::fraction() const noexcept {
  return static_cast<double>(millionths_.load(std::memory_order_relaxed)) / 1'000'000.0;
}

void RunOnWorkerThread(const std::function<void(ProgressReporter&)>& work,
                       ProgressReporter& progress) {
  // The lambda holds `work` and `progress` by reference, which holds because this call waits for
  // the thread before returning.
  WorkerThread([&] { work(progress); }).finish();
}

}  // namespace razezi
