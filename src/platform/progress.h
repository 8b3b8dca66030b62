#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace razezi {

// How far a piece of work that runs off the GUI thread has come. The work
// reports from its own thread; whoever shows it samples the latest report.
class ProgressReporter {
public:
  virtual ~ProgressReporter() = default;
  // `done` of `total` units so far. Cheap and safe from any thread.
  virtual void report(std::uint64_t done, std::uint64_t total) noexcept = 0;
};

// A reporter that keeps only the latest report, for any thread to read.
class LatestProgress final : public ProgressReporter {
public:
  void report(std::uint64_t done, std::uint64_t total) noexcept override;
  // The latest report as a fraction from 0 to 1; 0 before the first.
  double fraction() const noexcept;

private:
  // One word, so that a reader never sees `done` of one report with `total`
  // of another: the fraction in millionths.
  std::atomic<std::uint64_t> millionths_{0};
};

// Runs `work` on a thread of its own with `progress`, waits for it, and
// rethrows here whatever it threw.
void RunOnWorkerThread(const std::function<void(ProgressReporter&)>& work,
                       ProgressReporter& progress);

}  // namespace razezi
