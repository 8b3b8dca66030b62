#include "acquisition/scan_cycle.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "acquisition/measuring.h"
#include "acquisition/scan_time.h"
#include "acquisition/spectrum_graph.h"
#include "core/lifecycle.h"
#include "driver/guarded_call.h"
#include "platform/failure.h"

namespace razezi {
namespace {

constexpr std::string_view HardwareFailureText =
    "Hardware Interface Problem...\r"
    "1. Check configuration.\r"
    "2. Restart Windows.";

constexpr std::string_view DriverErrorPrefix = "HVDll nil buffer ";

// Delays of about 49.7 days would wrap the count back to a small number and
// never end; stopping at the top of the range ends them instead.
std::uint32_t SaturatingAdd(std::uint32_t a, std::uint32_t b) {
  return b > std::numeric_limits<std::uint32_t>::max() - a
             ? std::numeric_limits<std::uint32_t>::max()
             : a + b;
}

// One step of the delay between two episodes of a series.
void CountDelay(Unit& unit) {
  unit.ScanBusy = true;
  const auto step = static_cast<std::uint32_t>(unit.ScanTimeMs);
  if (unit.EpisodeDelayMs != 0) {
    if (!unit.StopEvent) {
      throw Failure("no stop event to wait on");
    }
    unit.StopEvent->wait(step);
  }
  unit.DelayElapsedMs = SaturatingAdd(unit.DelayElapsedMs, step);
  if (unit.DelayElapsedMs >= unit.EpisodeDelayMs) {
    unit.DelayPending = false;
    unit.ScanBusy = false;
  }
}

// The driver's array is only valid until its next call, so it is copied at
// once, bit for bit.
void TakeScan(Unit& unit) {
  if (unit.DriverData == nullptr || !unit.Spectrum) {
    throw Failure("complete scan without a scan array");
  }
  std::memcpy(unit.Spectrum->data(), unit.DriverData, sizeof(Scan));
  std::memcpy(unit.EpisodeRecord.data(), unit.DriverData, sizeof(Scan));
  if (unit.lampAverage) unit.lampAverage->add(*unit.Spectrum);
  FeedMeasurement(unit, *unit.Spectrum);
  ++unit.ScansTaken;
  ShowScan(unit, *unit.Spectrum);
  unit.ScanBusy = false;
}

void ReportDriverError(Unit& unit, std::int32_t status) {
  // Formatted in place: the tick takes nothing from the heap.
  char text[DriverErrorPrefix.size() + 12];
  std::memcpy(text, DriverErrorPrefix.data(), DriverErrorPrefix.size());
  const auto end = std::to_chars(text + DriverErrorPrefix.size(), text + sizeof(text), status).ptr;
  unit.platform.messageBox(
      BoxType::Error, std::string_view(text, static_cast<std::size_t>(end - text)), Button::Ok);
}

// Reads until the driver has answered something other than a timeout the
// operator wants retried. ScanBusy stays set unless the read ends normally.
void ReadScan(Unit& unit) {
  unit.ScanBusy = true;
  for (;;) {
    const std::int32_t status = unit.driver.DriverReadScan(unit.ActiveChannel, &unit.DriverData);
    if (status <= 0) {
      TakeScan(unit);
      return;
    }
    if (status == 1) {
      unit.ScanBusy = false;
      return;
    }
    if (status == 2) {
      const Button choice =
          unit.platform.messageBox(BoxType::Error, "Scan Timeout", Button::Retry | Button::Ignore);
      if (choice == Button::Retry) {
        // Sets the scan time again, which starts a new exposure.
        SendScanTime(unit, unit.ScanTimeMs);
        continue;
      }
      if (choice == Button::Ignore) {
        return;
      }
    }
    ReportDriverError(unit, status);
    return;
  }
}

// `cause`: what the driver library said of its failure, shown under the
// box's lines; empty when nothing more is known.
void HardwareFailure(Unit& unit, std::string_view cause) {
  unit.EndedByFailure = true;
  unit.ScanBusy = true;
  // Stopped before the box, so that no tick runs while it is open.
  unit.platform.timer().stop();
  std::string text(HardwareFailureText);
  if (!cause.empty()) text.append("\r").append(cause);
  unit.platform.messageBox(BoxType::Error, text, Button::Ok);
  CloseSpectrometer(unit);
  unit.platform.closeMainWindow();
}

}  // namespace

void DoScan(Unit& unit) {
  try {
    if (unit.EpisodicActive && unit.DelayPending) {
      CountDelay(unit);
    }
    if (!unit.ScanBusy) {
      ReadScan(unit);
    }
  } catch (const InvalidFloatOperation&) {
    // Ends the tick where it arose, without a word; ScanBusy keeps its value.
  } catch (const DriverFailure& failure) {
    // The library's own words are all a window's user gets of the cause.
    HardwareFailure(unit, failure.what());
  } catch (...) {
    // Whatever failed, the instrument can no longer be trusted: the operator
    // is told what to check and the program ends.
    HardwareFailure(unit, {});
  }
}

}  // namespace razezi
