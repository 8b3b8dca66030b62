#include "core/lifecycle.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "calibration/calibration_store.h"
#include "core/floating_point_environment.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "platform/io_error.h"

namespace razezi {
namespace {

constexpr std::string_view StartupFailureText =
    "Hardware Interface Problem...\r"
    "1. Port or IRQ registry setup INVALID.\r"
    "2. Check System Mgr resources.\r"
    "3. Restart Helvora to change.\r"
    "4. Then Restart Windows.";

constexpr std::string_view AlreadyRunningText =
    "RaZezi is already running.\r"
    "Only one RaZezi at a time can drive the instrument.";

// The lock one RaZezi holds while it drives the instrument: beside the
// settings file, so one per user, and dropped by the system should that
// RaZezi die. Nothing when another holds it.
std::optional<FileLock> ClaimInstrument(const Unit& unit) {
  const std::filesystem::path folder = unit.settingsFile.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw SystemIoError(error.value());
  return FileLock::TryTake((folder / "RAZezi.lock").string());
}

// Ends the program before the driver is touched: the instrument belongs to
// another RaZezi, or whether it does cannot be told.
void RefuseStart(Unit& unit, std::string_view text) {
  unit.ScanBusy = true;
  // Nothing to shut down: every later shutdown must leave the driver alone.
  unit.DeviceClosed = true;
  unit.platform.timer().stop();
  unit.platform.messageBox(BoxType::Error, text, Button::Ok);
  unit.platform.terminate();
}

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
  std::optional<FileLock> claim;
  try {
    claim = ClaimInstrument(unit);
  } catch (const IoError& failure) {
    RefuseStart(unit, std::string("RaZezi cannot take its lock beside ") +
                          unit.settingsFile.string() + ": " + failure.what() + ".");
    return;
  }
  if (!claim) {
    RefuseStart(unit, AlreadyRunningText);
    return;
  }
  unit.InstanceLock = std::move(*claim);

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
