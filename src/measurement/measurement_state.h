#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "driver/scan.h"
#include "measurement/averaged_spectrum.h"
#include "measurement/measurement_chain.h"
#include "measurement/stored_spectrum.h"

namespace razezi {

// What the window measures with, beside the scans themselves: the dark and
// reference in force, the mode shown, N and k, and the working storage of
// the chain, so that a tick processes a scan without taking from the heap.
struct MeasurementState {
  std::optional<StoredSpectrum> dark;
  std::optional<StoredSpectrum> reference;
  DisplayMode mode = DisplayMode::Counts;
  int averaged = 1;   // N
  int smoothing = 0;  // k
  bool axes = false;  // Counts drawn against wavelength with axes

  // Taking a dark or a reference: the next N complete scans.
  std::optional<StoredRole> taking;
  // The dark or reference being taken has started again since its command,
  // as the scan time changed under it: the status line says so.
  bool takeRestarted = false;
  // The first complete scan exposed wholly at the scan time in force,
  // numbered as Unit's ScansTaken counts the scans before it: the one that
  // completes next after the driver is told a scan time may have been
  // exposed across the change, and no average takes it.
  std::uint64_t firstWholeScan = 0;

  // The display averages blocks of N complete scans: each block, once
  // complete, is drawn and shown until the next one completes. Blocks
  // rather than a running mean, so that what is shown is exactly the mean
  // of N scans that Export Spectrum then writes, with their N.
  SpectrumAverager sampleAverage;
  bool blockComplete = false;  // a block awaits drawing
  ChainScratch scratch;
  ProcessedSpectrum shown;
  AveragedSpectrum shownCounts;  // the block `shown` was made from
  std::chrono::system_clock::time_point shownAt;
  bool shownValid = false;
  Scan countsTrace{};  // the averaged counts, drawn the way single scans are
  FlagCounts shownFlags;

  // The scan time the dark and reference were last found valid at: the
  // tick asks again only when it changes.
  int checkedScanTimeMs = 0;
  // Why the window fell back to Counts, for the status line.
  std::string fallback;
};

}  // namespace razezi
