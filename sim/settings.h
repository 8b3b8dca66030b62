#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lamp.h"

namespace razezi::sim {

// One scripted answer of DriverReadScan. A complete status (<= 0) delivers a
// scan, or a null array address when nullData is set.
struct ScriptedStatus {
  std::int32_t status = 0;
  bool nullData = false;
};

inline constexpr std::uint64_t kDefaultSeed = 1;

// A value no converter gives, put into one pixel of every `every`th scan
// delivered (the first of them the `every`th), as a driver that lost a
// pixel's count hands it out.
struct PixelFault {
  float value = 0;  // NaN or an infinity
  int pixel = 0;
  int every = 1;
};

// What the RAZEZI_SIM_* environment variables ask of the instrument.
struct Settings {
  std::vector<ScriptedStatus> statuses;  // RAZEZI_SIM_STATUSES
  bool failOpen = false;                 // RAZEZI_SIM_FAIL_OPEN
  // RAZEZI_SIM_FAULT: the operation that faults ("DriverOpen"); empty: none.
  std::string faultingOperation;
  // RAZEZI_SIM_FAULT=nan:PIXEL[/EVERY] or inf:PIXEL[/EVERY]: a lost value in
  // the scans; empty: none.
  std::optional<PixelFault> pixelFault;
  std::string logPath;                // RAZEZI_SIM_LOG; empty: no log
  std::uint64_t seed = kDefaultSeed;  // RAZEZI_SIM_SEED
  std::string replayPath;             // RAZEZI_SIM_REPLAY; empty: the scene
  // RAZEZI_SIM_SCENE: the file that names the scene at the start of each
  // exposure; empty: the lamp.
  std::string scenePath;
  TrueCalibration calibration;  // RAZEZI_SIM_CALIBRATION
};

// Reads the variables now, so that a test can set them just before
// DriverOpen. A malformed value throws std::runtime_error naming the variable:
// a typo in a fault script must not quietly run the instrument unscripted.
Settings SettingsFromEnvironment();

}  // namespace razezi::sim
