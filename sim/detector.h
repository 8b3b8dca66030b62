#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "driver/scan.h"
#include "random.h"

namespace razezi::sim {

// The detector in front of the lamp: a dark level with a fixed pattern, shot
// and read noise, and a 12-bit converter. The seed fixes the pattern and the
// whole sequence of exposures.
class Detector {
public:
  explicit Detector(std::uint64_t seed);

  // One exposure of the lamp, in whole counts from 0 to 4095.
  void Expose(std::chrono::milliseconds exposure, Scan& scan);

private:
  Random random_;
  std::array<double, PixelCount> dark_;
};

}  // namespace razezi::sim
