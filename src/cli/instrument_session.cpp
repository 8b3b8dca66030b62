/*
 * Runs the program's unit for shell commands on the headless platform: open starts the instrument,
 * scanUntil drives ticks of the scan cycle, and shutDown closes what open began. Each error or
 * warning box overwrites trouble_, which both ends the scan loop and becomes the Failure text.
 */
#include "cli/instrument_session.h"

#include <ostream>
#include <string_view>

#include "acquisition/scan_cycle.h"
#include "calibration/settings_location.h"
#include "core/lifecycle.h"
#include "driver/driver.h"
#include "platform/failure.h"

namespace razezi::cli {

InstrumentSession::InstrumentSession()
    : unit_(platform_, LinkedDriver(), SettingsFilePath(LinkedDriver())) {
  platform_.setBoxReporter([this](BoxType type, std::string_view text) {
    if (type == BoxType::Error || type == BoxType::Warning) trouble_ = std::string(text);
  });
}

void InstrumentSession::open() {
  unit_.StartupBegun = true;
  OpenSpectrometer(unit_);
  // Start-up can fail without throwing: a closed device, an ended platform or a missing spectrum
  // each count as not completed.
  if (unit_.DeviceClosed || platform_.ended() || !unit_.Spectrum) {
    throw Failure(trouble_.empty() ? "the instrument start-up did not complete" : trouble_);
  }
  unit_.GraphSuppressed = true;
}

void InstrumentSession::scanUntil(const std::function<bool()>& done) {
  bool reached = false;
  platform_.run(
      [&] {
        DoScan(unit_);
        reached = done();
        // On trouble, reached stays false, so the throw below reports the trouble instead of the
        // generic text.
        if (reached || !trouble_.empty()) platform_.quit();
      },
      [] {});
  if (!reached) {
    throw Failure(trouble_.empty() ? "the scans ended before the average was complete" : trouble_);
  }
}

void InstrumentSession::shutDown() {
  if (unit_.StartupBegun) CloseSpectrometer(unit_);
  platform_.runExitHooks();
}

int InstrumentSession::fail(const Invocation& call, const std::exception& failure) {
  try {
    shutDown();
  } catch (const std::exception&) {
    // The failure that brought us here is the one worth telling.
  }
  call.err << ToolName << ": " << failure.what() << std::endl;
  return ExitFailure;
}

}  // namespace razezi::cli
