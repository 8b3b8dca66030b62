#include "lamp.h"

#include <cmath>
#include <numbers>

namespace razezi::sim {
namespace {

struct EmissionLine {
  double wavelengthNm;
  // Peak height above the dark level, in counts, of a 100 ms exposure.
  double peakCounts;
};

// Relative heights follow a typical small Hg-Ar pen lamp seen through a
// silicon detector: the mercury lines at 435.8 and 546.1 nm and the argon
// lines at 763.5 and 811.5 nm dominate, and the last two saturate a 100 ms
// exposure, as they do on the bench.
constexpr EmissionLine kLines[] = {
    {365.015, 600},   // Hg
    {404.656, 1500},  // Hg
    {407.783, 150},   // Hg
    {435.833, 3600},  // Hg
    {546.074, 3000},  // Hg
    {576.960, 700},   // Hg
    {579.066, 750},   // Hg
    {696.543, 900},   // Ar
    {706.722, 700},   // Ar
    {727.294, 350},   // Ar
    {738.398, 600},   // Ar
    {750.387, 2000},  // Ar
    {751.465, 1200},  // Ar
    {763.511, 4500},  // Ar
    {772.376, 1400},  // Ar
    {794.818, 1500},  // Ar
    {800.616, 1300},  // Ar
    {801.479, 700},   // Ar
    {810.369, 1600},  // Ar
    {811.531, 5000},  // Ar
    {826.452, 1400},  // Ar
    {842.465, 1600},  // Ar
    {852.144, 500},   // Ar
    {866.794, 200},   // Ar
    {912.297, 1500},  // Ar
    {922.450, 700},   // Ar
    {965.779, 300},   // Ar
    {1013.976, 100},  // Hg
};

// Width of the instrument's line profile (a Gaussian), in pixels: about
// 2.8 pixels at half height.
constexpr double kLineSigmaPixels = 1.2;
constexpr double kReferenceExposureMs = 100.0;

// Fraction of a unit-area Gaussian centred at 0 that falls left of x.
double GaussianBelow(double x) {
  return 0.5 * std::erfc(-x / (kLineSigmaPixels * std::numbers::sqrt2));
}

// The root of c2 p^2 + c1 p + (c3 - w) = 0 nearest the detector, written to
// avoid cancellation between c1 and the square root; NaN when there is none.
double PixelOfWavelength(const TrueCalibration& cal, double wavelengthNm) {
  const double c = cal.c3 - wavelengthNm;
  const double root = std::sqrt(cal.c1 * cal.c1 - 4.0 * cal.c2 * c);
  return -2.0 * c / (cal.c1 + std::copysign(root, cal.c1));
}

}  // namespace

std::array<double, PixelCount> LampCountsPerMs(const TrueCalibration& calibration) {
  std::array<double, PixelCount> counts{};
  constexpr double kArea = kLineSigmaPixels * 2.5066282746310002;  // sigma * sqrt(2 pi)
  for (const EmissionLine& line : kLines) {
    const double centre = PixelOfWavelength(calibration, line.wavelengthNm);
    if (!std::isfinite(centre)) continue;
    const double perMs = line.peakCounts * kArea / kReferenceExposureMs;
    // A pixel collects the profile over its whole width.
    for (int p = 0; p < PixelCount; ++p) {
      counts[p] += perMs * (GaussianBelow(p + 0.5 - centre) - GaussianBelow(p - 0.5 - centre));
    }
  }
  return counts;
}

}  // namespace razezi::sim
