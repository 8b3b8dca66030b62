#pragma once

#include "cli/wake.h"

// The user's requests to stop, as requests to the main loop: SIGINT and
// SIGTERM on POSIX; Ctrl+C, Ctrl+Break, closing the console, logging off and
// shutting down on Windows. The handler only counts the request and wakes
// the loop (wake.h); the loop decides what it means. The last three leave the
// process a few seconds only: each counts as two requests at once, and the
// system may end the process only once this object is gone, the loop's work
// done. After the second request the system's default handling is back, so
// that a third ends the process even if the loop no longer answers.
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

  // Woken while requests wait to be taken.
  WakeHandle wake() const { return wake_; }
  // Takes what waits; returns how many requests have come since
  // construction.
  int take();
  // The signal number of the latest request (on Windows: SIGINT for Ctrl+C,
  // SIGBREAK for Ctrl+Break, SIGTERM for closing the console, logging off
  // and shutting down), 0 before any.
  int latest() const;

private:
  WakeHandle wake_ = NoWake;
};

}  // namespace razezi::cli
