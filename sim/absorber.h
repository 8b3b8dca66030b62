#pragma once

#include <cmath>
#include <numbers>

// The reference absorber of the virtual instrument's `sample` scene. Tests
// include this header (target razezi_sim_absorber) to compare what the
// program measures with what the instrument was given.
namespace razezi::sim {

// One Gaussian absorption band: its absorbance at its peak and its full
// width at half maximum.
struct AbsorberBand {
  double peakNm;
  double peakAbsorbance;
  double fwhmNm;
};

inline constexpr AbsorberBand kAbsorberBands[] = {
    {452.0, 0.30, 30.0},
    {536.0, 1.00, 24.0},
    {641.0, 0.60, 40.0},
    {800.0, 1.50, 60.0},
};

// The absorber's decadic absorbance at `wavelengthNm`: the sum of its bands,
// each A * exp(-(w - peak)^2 / (2 sigma^2)) with sigma = FWHM / (2 sqrt(2 ln 2)).
// The light it lets through is 10^-A of the light that reaches it.
inline double AbsorberAbsorbance(double wavelengthNm) {
  const double fwhmPerSigma = 2.0 * std::sqrt(2.0 * std::numbers::ln2);
  double absorbance = 0.0;
  for (const AbsorberBand& band : kAbsorberBands) {
    const double z = (wavelengthNm - band.peakNm) * fwhmPerSigma / band.fwhmNm;
    absorbance += band.peakAbsorbance * std::exp(-0.5 * z * z);
  }
  return absorbance;
}

}  // namespace razezi::sim
