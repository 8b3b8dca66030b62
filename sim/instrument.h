#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "detector.h"
#include "driver/scan.h"
#include "replay.h"
#include "scene.h"
#include "settings.h"

namespace razezi::sim {

// The virtual spectrometer behind the six driver operations. Time comes in
// as an argument so that the behaviour is a function of the calls alone.
class Instrument {
public:
  using Clock = std::chrono::steady_clock;

  // Statuses of DriverReadScan, and the answer of a refused operation.
  static constexpr std::int32_t kScanComplete = 0;
  static constexpr std::int32_t kScanPending = 1;
  static constexpr std::int32_t kError = 3;
  static constexpr std::int32_t kRefused = -1;

  static constexpr std::int32_t kChannels = 8;
  static constexpr std::chrono::milliseconds kDefaultScanTime{100};

  // Starts afresh from the settings, with the scene or the recording they
  // name; throws std::runtime_error, leaving the instrument closed, when the
  // settings ask for a failing open, the recording cannot be played or the
  // scene cannot be read.
  void Open(const Settings& settings, Clock::time_point now);
  void Close();

  // Restarts the scan under way. Refuses (kRefused) a time below 1 ms, or a
  // closed instrument, keeping the time it had.
  std::int32_t SetScanTime(std::int32_t milliseconds, Clock::time_point now);
  // Mode and configuration do not change the virtual instrument; a closed
  // one refuses them.
  std::int32_t Accept() const;

  // The next scripted status if any is left, else kScanPending until the
  // scan time has passed since the previous complete scan, then
  // kScanComplete with *data pointing at the scan. A closed instrument, a
  // channel outside 1 to 8 or a null `data` give kError. A recording that
  // can no longer be read, or an exposure whose scene could not be read when
  // it started, throws std::runtime_error (and the next exposure starts).
  std::int32_t ReadScan(std::int32_t channel, const float** data, Clock::time_point now);

private:
  void Deliver(const float** data, Clock::time_point now);
  // Every exposure shows the scene the file named when it started.
  void StartExposure(Clock::time_point now);

  bool IsOpen() const { return detector_ || replay_; }

  // Exactly one of them while open.
  std::optional<Detector> detector_;
  std::optional<Replay> replay_;
  std::vector<ScriptedStatus> script_;
  std::size_t scriptNext_ = 0;
  std::chrono::milliseconds scanTime_ = kDefaultScanTime;
  Clock::time_point scanStarted_;
  std::string scenePath_;      // RAZEZI_SIM_SCENE; empty: the lamp
  SceneReading sceneReading_;  // of the exposure under way
  std::optional<PixelFault> pixelFault_;
  std::uint64_t delivered_ = 0;  // scans since the open
  Scan scan_{};
};

}  // namespace razezi::sim
