/*
 * Sets the scan time in three layers. AskScanTime first checks ScanTimeMayChange, then asks for a
 * number and passes it to ChangeScanTime. ChangeScanTime skips an unchanged value; otherwise it
 * calls SendScanTime and saves the value to the settings file. SendScanTime stores the value,
 * tells the driver, and calls ExposureChanged.
 */
#include "acquisition/scan_time.h"

#include <string>

#include "acquisition/measuring.h"
#include "calibration/scan_time_setting.h"
#include "platform/number_box.h"

namespace razezi {

void SendScanTime(Unit& unit, std::int32_t milliseconds) {
  unit.ScanTimeMs = milliseconds;
  // While the device is closed, the value is only stored in unit.ScanTimeMs and the driver is not
  // called.
  if (!unit.DeviceClosed) unit.driver.DriverSetScanTime(unit.ScanTimeMs);
  ExposureChanged(unit);
}

void ChangeScanTime(Unit& unit, std::int32_t milliseconds) {
  if (milliseconds == unit.ScanTimeMs) return;
  SendScanTime(unit, milliseconds);
  SaveScanTime(unit.ScanTimeMs, unit.settingsFile);
}

bool ScanTimeMayChange(Unit& unit) {
  if (!unit.EpisodicActive) return true;
  unit.platform.messageBox(BoxType::Warning,
                           "The scan time cannot change while a series is recorded: "
                           "stop it first.",
                           Button::Ok);
  return false;
}

void AskScanTime(Unit& unit) {
  if (!ScanTimeMayChange(unit)) return;
  const std::int32_t chosen = AskNumber(unit.platform, "Scan Time", "Scan time in milliseconds",
                                        std::to_string(unit.ScanTimeMs), ScanTimeFromText);
  ChangeScanTime(unit, chosen);
}

}  // namespace razezi
