#pragma once

#include <optional>
#include <span>

namespace razezi {

// A wavelength calibration in double precision: the wavelength of pixel p
// is c3 + c1 p + c2 p^2 nanometres.
struct Quadratic {
  double c1 = 0, c2 = 0, c3 = 0;

  double operator()(double pixel) const { return c3 + pixel * (c1 + c2 * pixel); }
  // Nanometres per pixel at `pixel`.
  double slope(double pixel) const { return c1 + 2 * c2 * pixel; }
};

// A line's place on the detector and its wavelength.
struct LinePair {
  double pixel;
  double wavelengthNm;
  friend bool operator==(const LinePair&, const LinePair&) = default;
};

// The least-squares quadratic through the pairs, in double precision.
// Nothing when fewer than three distinct pixels determine it.
std::optional<Quadratic> FitQuadratic(std::span<const LinePair> pairs);

}  // namespace razezi
