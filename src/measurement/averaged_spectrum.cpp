#include "measurement/averaged_spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace razezi {

SpectrumAverager::SpectrumAverager(int wanted) { restart(wanted); }

void SpectrumAverager::restart(int wanted) {
  if ((wanted < MinAveragedScans || wanted > MaxAveragedScans) && wanted != EveryScan) {
    throw std::invalid_argument("an average of " + std::to_string(wanted) + " scans");
  }
  wanted_ = wanted;
  taken_ = 0;
  sums_.fill(0.0);
}

void SpectrumAverager::add(const Scan& scan) {
  if (complete()) return;
  for (int p = 0; p < PixelCount; ++p) {
    const float counts = scan[p];
    sums_[p] += counts;
    // The converter gives no infinity and no NaN: a driver that hands one out
    // has lost the pixel's value, which the maximum keeps as out of scale.
    const float top = std::isfinite(counts) ? counts : std::numeric_limits<float>::infinity();
    result_.max[p] = taken_ == 0 ? top : std::max(result_.max[p], top);
  }
  ++taken_;
}

const AveragedSpectrum& SpectrumAverager::result() {
  if (taken_ == 0) throw std::logic_error("an average of no scans");
  for (int p = 0; p < PixelCount; ++p) result_.mean[p] = sums_[p] / taken_;
  result_.scans = taken_;
  return result_;
}

}  // namespace razezi
