/*
 * Fits a Gaussian integrated over each pixel to a short run of counts, by Gauss-Newton steps on
 * its area, centre and width. Each pixel's share of a unit-area Gaussian comes from the normal
 * distribution's cumulative values at the pixel's edges, and both the fit and countsAt use it.
 * Each step adds up the normal equations from the three gradients, solves them and applies the
 * change, stopping once the centre moves by less than SettledPixels.
 */
#include "calibration/line_centre.h"

#include <cmath>
#include <numbers>

#include "calibration/linear_system.h"

namespace razezi {
namespace {

constexpr int MostSteps = 10;
constexpr double SettledPixels = 1e-5;
const double RootTwoPi = std::sqrt(2 * std::numbers::pi);

double Normal(double z) { return std::exp(-0.5 * z * z) / RootTwoPi; }
double Below(double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); }

double Share(double centre, double width, int pixel) {
  // Pixel p spans p - 0.5 to p + 0.5: for centre 10 and width 1, pixel 10 takes Below(0.5) -
  // Below(-0.5), about 0.383.
  return Below((pixel + 0.5 - centre) / width) - Below((pixel - 0.5 - centre) / width);
}

}  // namespace

double LineProfile::countsAt(int p) const {
  return height * width * RootTwoPi * Share(pixel, width, p);
}

std::optional<LineProfile> FitLineProfile(std::span<const double> counts, int first,
                                          const LineProfile& start) {
  if (counts.size() < 3) return std::nullopt;
  // Parameters: the area under the profile, its centre and its width.
  double area = start.height * start.width * RootTwoPi;
  double centre = start.pixel;
  double width = start.width;
  for (int step = 0; step < MostSteps; ++step) {
    // An augmented matrix: the three-by-three sums of gradient products, and in the last column
    // the gradients times the residual.
    double m[3][4] = {};
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const int p = first + static_cast<int>(i);
      const double upper = (p + 0.5 - centre) / width;
      const double lower = (p - 0.5 - centre) / width;
      const double gradient[3] = {
          Below(upper) - Below(lower),
          -area * (Normal(upper) - Normal(lower)) / width,
          -area * (Normal(upper) * upper - Normal(lower) * lower) / width,
      };
      const double residual = counts[i] - area * gradient[0];
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) m[row][col] += gradient[row] * gradient[col];
        m[row][3] += gradient[row] * residual;
      }
    }
    const std::optional<std::array<double, 3>> change = SolveThreeByThree(m, 1e-300);
    if (!change) return std::nullopt;
    area += (*change)[0];
    centre += (*change)[1];
    width += (*change)[2];
    // A width or area that is not positive or is NaN, or a centre a pixel or more from the start,
    // ends the fit.
    if (!(width > 0) || !(area > 0) || !(std::abs(centre - start.pixel) < 1)) return std::nullopt;
    if (std::abs((*change)[1]) < SettledPixels) {
      // The area is turned back into the height at the top.
      return LineProfile{centre, area / (width * RootTwoPi), width};
    }
  }
  return std::nullopt;
}

}  // namespace razezi
