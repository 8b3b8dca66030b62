#pragma once

#include <array>

#include "driver/scan.h"

namespace razezi::sim {

// The instrument's true wavelength calibration: the wavelength of pixel p
// is c3 + c1 p + c2 p^2 nm.
struct TrueCalibration {
  double c1 = 0.34536;
  double c2 = 0.000032;
  double c3 = 337.6;

  double Wavelength(double pixel) const { return c3 + c1 * pixel + c2 * pixel * pixel; }
};

// The mercury-argon calibration lamp as the detector sees it, without dark
// level or noise: counts per millisecond of exposure for each pixel. Each
// line sits at its true wavelength (in air) under `calibration`; a line
// that falls off the detector is not seen.
std::array<double, PixelCount> LampCountsPerMs(const TrueCalibration& calibration);

}  // namespace razezi::sim
