#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "calibration/calibration_store.h"
#include "calibration/scan_average.h"
#include "calibration/scan_time_setting.h"
#include "core/graph_state.h"
#include "core/record_file.h"
#include "driver/driver.h"
#include "driver/scan.h"
#include "measurement/measurement_state.h"
#include "platform/file_lock.h"
#include "platform/platform.h"

namespace razezi {

struct SeriesDescription;

// The program's shared state: one object, owned by the program entry and
// passed by reference to every routine that works on it.
struct Unit {
  Unit(Platform& platform, Driver& driver, std::filesystem::path settingsFile)
      : platform(platform), driver(driver), settingsFile(std::move(settingsFile)) {}

  Platform& platform;
  Driver& driver;
  std::filesystem::path settingsFile;

  bool ScanBusy = true;  // a tick may not start a scan
  bool DeviceClosed = false;
  std::int32_t ActiveChannel = 1;
  std::int32_t ScanTimeMs = DefaultScanTimeMs;
  // ScanTimeMs was given for this run (razezi-ep record --scan-time): the
  // start-up keeps it instead of the settings file's.
  bool ScanTimeGiven = false;
  std::int32_t DriverModeValue = 0;
  std::int32_t FirstPixel = 0;
  std::int32_t PlotPixels = 2050;
  std::int32_t ScanIntervalMs = 250;
  std::uint32_t EpisodeTotal = 0;
  std::uint32_t EpisodeDelayMs = 0;
  std::uint32_t DelayElapsedMs = 0;
  bool EpisodicActive = false;
  bool GraphSuppressed = false;
  bool DelayPending = false;
  bool OperatorPrompt = false;
  bool CaptureArmed = false;
  std::uint32_t EpisodeCounter = 0;
  std::string DriverDir{DriverPackageFolder};
  const float* DriverData = nullptr;  // written by DriverReadScan
  std::unique_ptr<ManualResetEvent> StopEvent;

  // Taken and zeroed by the start-up, released by the shutdown.
  std::unique_ptr<Scan> Spectrum;
  Scan EpisodeRecord{};

  Calibration cal;
  GraphState graph;
  // The scans Calibrate from Lamp averages, while it waits for them: every
  // complete scan the cycle takes is added until there are enough.
  std::optional<ScanAverage> lampAverage;
  // The dark, the reference and what the window shows from them. On the
  // heap: its arrays would take a large part of a main thread's stack,
  // where both programs keep their Unit.
  std::unique_ptr<MeasurementState> measurement = std::make_unique<MeasurementState>();
  // Complete scans taken since the start: whoever waits for the next one
  // compares the count.
  std::uint64_t ScansTaken = 0;

  // The episodic series.
  std::string EpisodeFileBase;
  ChannelTable<std::int32_t> EpisodesLeft{};  // records still to write
  ChannelTable<RecordFile> EpisodeFiles{};
  // Whether the channel's header record is in its file: the first record
  // written in a series is always the header, whatever the counts say.
  ChannelTable<bool> HeaderWritten{};
  double SeriesStart = 0;  // when the header record was written, in days
  // The description beside each channel's file, from when it is first
  // written until the series ends (shared: the type is the recorder's).
  ChannelTable<std::shared_ptr<SeriesDescription>> SeriesDescribed{};
  // Stop EP was chosen during the running series: it ends stopped, not
  // completed.
  bool SeriesStopRequested = false;
  // A record of the running series has failed to reach its file; the
  // operator has been told, once.
  bool RecordWriteFailed = false;
  // What the operator was told of that failure, for the description.
  std::string RecordWriteFailure;
  // The name chosen at the latest Start EP, offered by the next.
  std::string LastSeriesPath;
  // The file chosen at the latest Convert EP, offered by the next.
  std::string LastConvertedPath;
  // Told of every record whose write has returned whole, after it returned:
  // the headless recorder shows its progress and keeps a witness with it.
  std::function<void(int channel, const RecordFile& file)> RecordWritten;

  // The first activation has begun the start-up.
  bool StartupBegun = false;
  // The program ends through a failure (of the start-up, of a tick, of a
  // command): its exit status says so.
  bool EndedByFailure = false;
  // Held from the start-up on by the one RaZezi of this settings folder that
  // drives the instrument.
  FileLock InstanceLock;
};

}  // namespace razezi
