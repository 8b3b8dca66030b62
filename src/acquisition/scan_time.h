#pragma once

#include <cstdint>

#include "core/unit.h"

namespace razezi {

// Makes `milliseconds` the scan time in force and tells the driver while the
// instrument runs. Every change of the exposure after the start-up goes
// through here (Scan Time..., each step of Auto Scan Time, the Retry after a
// scan timeout, which sets it again): the averages of complete scans then
// start again (ExposureChanged), so that none mixes two exposures. Raises
// the failure of the driver call.
void SendScanTime(Unit& unit, std::int32_t milliseconds);

// Makes `milliseconds` the scan time: the driver is told at once while the
// instrument runs, and the settings file keeps it. The same scan time again
// changes nothing, so that a settings file without one stays as it is.
// Raises the failure of the driver call or of the settings write.
void ChangeScanTime(Unit& unit, std::int32_t milliseconds);

// Whether the scan time may change now; when not, a box has said why. A
// series records every scan at the one scan time, and its delay counts in
// steps of it, so a change waits until the series has ended.
bool ScanTimeMayChange(Unit& unit);

// Setup > "Scan Time...": asks for the scan time in milliseconds, the one in
// force as the default (AskNumber: an answer that is no whole number from 1
// to 60000 is shown and asked again), and makes it the scan time.
void AskScanTime(Unit& unit);

}  // namespace razezi
