#pragma once

#include <exception>
#include <functional>
#include <string>

#include "cli/command.h"
#include "cli/headless_platform.h"
#include "core/unit.h"

namespace razezi::cli {

// The instrument driven from a shell for a set number of scans, as snapshot
// and calibrate use it: the program's unit on the linked driver and the
// headless platform. Nobody is there to answer a box, so the first error or
// warning box is kept as the trouble that ends the scans.
class InstrumentSession {
public:
  InstrumentSession();
  InstrumentSession(const InstrumentSession&) = delete;
  InstrumentSession& operator=(const InstrumentSession&) = delete;

  HeadlessPlatform& platform() { return platform_; }
  Unit& unit() { return unit_; }

  // Opens the instrument through the program's start-up, with the trace
  // left undrawn. Raises Failure, with the trouble, when it did not complete.
  void open();
  // Runs the scan cycle, asking `done` after every tick, until it holds.
  // Raises Failure, with the trouble, when the scans end before.
  void scanUntil(const std::function<bool()>& done);
  // Closes what the start-up opened and runs the exit hooks.
  void shutDown();
  // The end of a command that failed: shuts down and tells the failure,
  // which is the one worth telling even when the shutdown fails as well.
  int fail(const Invocation& call, const std::exception& failure);

private:
  HeadlessPlatform platform_;
  Unit unit_;
  std::string trouble_;
};

}  // namespace razezi::cli
