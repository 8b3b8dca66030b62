#include "core/lifecycle.h"

#include "calibration/calibration_store.h"
#include "core/floating_point_environment.h"
#include "platform/failure.h"

namespace razezi {
namespace {

constexpr std::string_view StartupFailureText =
    "Hardware Interface Problem...\r"
    "1. Port or IRQ registry setup INVALID.\r"
    "2. Check System Mgr resources.\r"
    "3. Restart Helvora to change.\r"
    "4. Then Restart Windows.";

// Steps of the start-up that talk to the instrument and read the settings.
void StartInstrument(Unit& unit) {
  unit.driver.DriverOpen();
  unit.driver.DriverSetMode(unit.DriverModeValue);
  unit.driver.DriverSetScanTime(unit.ScanTimeMs);
  unit.driver.DriverConfigure(5, 4, 1);
  unit.DeviceClosed = false;
  unit.ScanBusy = false;
  LoadCalibration(unit.cal, unit.settingsFile, unit.platform.decimalSeparator());
  unit.StopEvent = unit.platform.createEvent();
  if (!unit.StopEvent) {
    throw Failure("HV hMS error");
  }
  unit.StopEvent->reset();
}

}  // namespace

void OpenSpectrometer(Unit& unit) {
  SetFloatingPointEnvironment();
  unit.platform.installExitHook([&unit] { DeviceExitHook(unit); });
  unit.Spectrum = std::make_unique<Scan>();  // value-initialised: all zero

  try {
    StartInstrument(unit);
  } catch (const InvalidFloatOperation&) {
    // The start-up stops where it is, without a word; what it set stays set.
  } catch (...) {
    // Whatever went wrong, the operator's remedy is the same: the box says
    // what to check, and the program cannot go on without the instrument.
    unit.ScanBusy = true;
    unit.platform.timer().stop();
    unit.platform.messageBox(BoxType::Error, StartupFailureText, Button::Ok);
    CloseSpectrometer(unit);
    unit.platform.terminate();
  }
}

void CloseSpectrometer(Unit& unit) {
  if (unit.DeviceClosed) {
    return;
  }
  // Marked closed before the driver is asked: a shutdown whose close fails
  // has still run, and no later path may ask the driver again.
  unit.DeviceClosed = true;
  unit.platform.timer().stop();
  unit.ScanBusy = true;
  unit.driver.DriverClose();
  unit.Spectrum.reset();
  if (unit.platform.isLegacyFamily()) {
    // The driver package on that family leaves its service running unless
    // its stop utility is started; whether that works is not our concern.
    ShellRun(unit, "Drofex.EXE", "", unit.DriverDir, 0);
  }
}

void DeviceExitHook(Unit& unit) { CloseSpectrometer(unit); }

int ShellRun(Unit& unit, std::string_view file, std::string_view parameters,
             std::string_view folder, int showMode) {
  if (file.size() > ShellRunMaxText || parameters.size() > ShellRunMaxText ||
      folder.size() > ShellRunMaxText) {
    return ShellRunTextTooLong;
  }
  return unit.platform.startProgram(file, parameters, folder, showMode);
}

}  // namespace razezi
