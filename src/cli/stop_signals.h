#pragma once

#include <csignal>

// SIGINT and SIGTERM as requests to the main loop. The handler only counts
// the signal and writes a byte to a pipe whose read end the loop watches;
// the loop decides what the signal means. After the second signal the
// default handling is back, so that a third ends the process even if the
// loop no longer answers.
namespace razezi::cli {

class StopSignals {
public:
  // Installs the handlers, except for a signal the process was started with
  // ignored (a background job's SIGINT), which stays ignored. Only one may
  // exist at a time.
  StopSignals();
  // Puts back the handling there was before.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable while signals wait to be taken.
  int fd() const { return readEnd_; }
  // Empties the pipe; returns how many signals have come since construction.
  int take();
  // The latest signal that came, 0 before any.
  int latest() const;

private:
  // Puts back the handling of the first `installed` signals and closes the
  // pipe.
  void release(int installed);

  int readEnd_ = -1;
  int writeEnd_ = -1;
  struct sigaction previous_[2]{};
};

}  // namespace razezi::cli
