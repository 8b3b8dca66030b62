#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "calibration/scan_average.h"

namespace razezi::test {

struct Line {
  double centre;
  double height;  // peak counts above the dark level
};

constexpr double Dark = 300;
constexpr double Sigma = 1.2;  // the profile, in pixels

// A scan of `lines` over the dark level: each a Gaussian collected over
// every pixel's width, then seeded noise of `noise` counts, then the
// converter's whole counts from 0 to full scale.
inline AveragedScan ScanOf(const std::vector<Line>& lines, double noise) {
  AveragedScan scan{std::vector<double>(PixelCount, Dark), std::vector<bool>(PixelCount, false)};
  const auto below = [](double x) { return 0.5 * std::erfc(-x / (Sigma * std::numbers::sqrt2)); };
  for (const Line& line : lines) {
    const double area = line.height * Sigma * std::sqrt(2 * std::numbers::pi);
    for (int p = 0; p < PixelCount; ++p) {
      scan.counts[p] += area * (below(p + 0.5 - line.centre) - below(p - 0.5 - line.centre));
    }
  }
  std::mt19937_64 random(7);
  std::normal_distribution<double> normal(0, noise);
  for (int p = 0; p < PixelCount; ++p) {
    const double counts = std::round(scan.counts[p] + (noise > 0 ? normal(random) : 0));
    scan.counts[p] = std::clamp(counts, 0.0, double{FullScaleCounts});
    scan.saturated[p] = scan.counts[p] >= FullScaleCounts;
  }
  return scan;
}

}  // namespace razezi::test
