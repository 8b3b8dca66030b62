#include "core/lifecycle.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "calibration/calibration_store.h"
#include "calibration/scan_time_setting.h"
#include "core/floating_point_environment.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "platform/folder_creation.h"
#include "platform/utf8_path.h"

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
  CreateFolders(folder);
  return FileLock::TryTake(Utf8FromPath(folder / "RAZezi.lock"));
}

// Ends the program before the driver is touched: the instrument belongs to
// another RaZezi, or whether it does cannot be told.
void RefuseStart(Unit& unit, std::string_view text) {
  unit.EndedByFailure = true;
  unit.ScanBusy = true;
  // Nothing to shut down: every later shutdown must leave the driver alone.
  unit.DeviceClosed = true;
  unit.platform.timer().stop();
  unit.platform.messageBox(BoxType::Error, text, Button::Ok);
  unit.platform.terminate();
}

// The parts of the start-up, for the line that names a failure's cause.
enum class StartStep { Driver, Settings, Event };

// Steps of the start-up that talk to the instrument and read the settings;
// `step` follows where they are.
void StartInstrument(Unit& unit, StartStep& step) {
  step = StartStep::Driver;
  unit.driver.DriverOpen();
  unit.driver.DriverSetMode(unit.DriverModeValue);
  unit.driver.DriverSetScanTime(unit.ScanTimeMs);
  unit.driver.DriverConfigure(5, 4, 1);
  unit.DeviceClosed = false;
  unit.ScanBusy = false;
  step = StartStep::Settings;
  LoadCalibration(unit.cal, unit.settingsFile, unit.platform.decimalSeparator());
  // The settings are read once the driver runs, so that a settings file that
  // cannot be read finds the instrument opened and shut down as before; a
  // stored scan time other than the one sent is sent now.
  if (!unit.ScanTimeGiven) {
    const std::int32_t stored = LoadScanTime(unit.settingsFile);
    if (stored != unit.ScanTimeMs) {
      step = StartStep::Driver;
      unit.ScanTimeMs = stored;
      unit.driver.DriverSetScanTime(unit.ScanTimeMs);
    }
  }
  step = StartStep::Event;
  unit.StopEvent = unit.platform.createEvent();
  if (!unit.StopEvent) {
    throw Failure("HV hMS error");
  }
  unit.StopEvent->reset();
}

// What the operator can act on: the driver library's own message, or the
// line of the settings file that does not convert. Empty when nothing more
// than the box's five lines is known.
std::string CauseLine(const Unit& unit, StartStep step, const std::exception& failure) {
  switch (step) {
    case StartStep::Driver:
      return failure.what();
    case StartStep::Settings:
      if (const auto* value = dynamic_cast<const SettingsValueError*>(&failure)) {
        return Utf8FromPath(unit.settingsFile) + ": [" + value->section + "] " + value->key + "=" +
               value->text + " " + value->problem;
      }
      return Utf8FromPath(unit.settingsFile) + ": " + failure.what();
    case StartStep::Event:
      break;
  }
  return "";
}

// Whatever went wrong, the operator's remedy is the same: the box says what
// to check, and the program cannot go on without the instrument.
void StartupFailed(Unit& unit, const std::string& cause) {
  unit.EndedByFailure = true;
  unit.ScanBusy = true;
  unit.platform.timer().stop();
  std::string text(StartupFailureText);
  if (!cause.empty()) text += "\r" + cause;
  unit.platform.messageBox(BoxType::Error, text, Button::Ok);
  CloseSpectrometer(unit);
  unit.platform.terminate();
}

}  // namespace

void OpenSpectrometer(Unit& unit) {
  std::optional<FileLock> claim;
  try {
    claim = ClaimInstrument(unit);
  } catch (const IoError& failure) {
    RefuseStart(unit, std::string("RaZezi cannot take its lock beside ") +
                          Utf8FromPath(unit.settingsFile) + ": " + failure.what() + ".");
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

  StartStep step = StartStep::Driver;
  try {
    StartInstrument(unit, step);
  } catch (const InvalidFloatOperation&) {
    // The start-up stops where it is, without a word; what it set stays set.
  } catch (const std::exception& failure) {
    StartupFailed(unit, CauseLine(unit, step, failure));
  } catch (...) {
    StartupFailed(unit, "");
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
