#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "driver/scan.h"
#include "lamp.h"
#include "random.h"

namespace razezi::sim {

// The detector in front of the lamp: a dark level with a fixed pattern, shot
// and read noise, and a 12-bit converter. The seed fixes the pattern and the
// whole sequence of exposures; the calibration places the lamp's lines.
class Detector {
public:
  Detector(std::uint64_t seed, const TrueCalibration& calibration);

  // One exposure of the lamp, in whole counts from 0 to 4095.
  void Expose(std::chrono::milliseconds exposure, Scan& scan);

private:
  Random random_;
  std::array<double, PixelCount> dark_;
  std::array<double, PixelCount> lamp_;
};

}  // namespace razezi::sim
