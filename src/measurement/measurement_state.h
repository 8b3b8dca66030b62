#pragma once

#include <optional>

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

  SpectrumAverager sampleAverage;
  ChainScratch scratch;
  ProcessedSpectrum shown;
};

}  // namespace razezi
