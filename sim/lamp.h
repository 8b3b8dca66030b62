#pragma once

#include <array>

#include "driver/scan.h"

namespace razezi::sim {

// The mercury-argon calibration lamp as the detector sees it, without dark
// level or noise: counts per millisecond of exposure for each pixel. Each
// line sits at its true wavelength under the detector's default calibration
// (wavelength of pixel p = 337.6 + 0.34536 p + 0.000032 p^2 nm).
const std::array<double, PixelCount>& LampCountsPerMs();

}  // namespace razezi::sim
