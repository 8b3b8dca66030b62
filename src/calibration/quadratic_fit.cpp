#include "calibration/quadratic_fit.h"

#include <algorithm>
#include <cmath>

#include "calibration/linear_system.h"

namespace razezi {

std::optional<Quadratic> FitQuadratic(std::span<const LinePair> pairs) {
  if (pairs.size() < 3) return std::nullopt;
  // Pixels up to 2050 squared span seven decades; centred and scaled to
  // about -1 to 1 the normal equations stay well conditioned.
  double lowest = pairs.front().pixel, highest = lowest;
  for (const LinePair& pair : pairs) {
    lowest = std::min(lowest, pair.pixel);
    highest = std::max(highest, pair.pixel);
  }
  const double centre = (lowest + highest) / 2;
  const double scale = (highest - lowest) / 2;
  if (!(scale > 0)) return std::nullopt;

  // Normal equations of w = a + b x + c x^2, x = (p - centre) / scale.
  double m[3][4] = {};
  for (const LinePair& pair : pairs) {
    const double x = (pair.pixel - centre) / scale;
    const double powers[3] = {1, x, x * x};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) m[row][col] += powers[row] * powers[col];
      m[row][3] += powers[row] * pair.wavelengthNm;
    }
  }
  const std::optional<std::array<double, 3>> solution =
      SolveThreeByThree(m, 1e-12 * static_cast<double>(pairs.size()));
  if (!solution) return std::nullopt;
  const auto [a, b, c] = *solution;
  // Back to the pixel: w = a + b (p - m) / s + c ((p - m) / s)^2.
  const double s2 = scale * scale;
  return Quadratic{
      .c1 = b / scale - 2 * c * centre / s2,
      .c2 = c / s2,
      .c3 = a - b * centre / scale + c * centre * centre / s2,
  };
}

}  // namespace razezi
