/*
 * Accumulates per-pixel sums until `wanted` scans are added, marking any pixel that reached
 * FullScaleCounts in any of them; result divides by the count taken, so it may be read before
 * completion.
 */
#include "calibration/scan_average.h"

#include <stdexcept>

namespace razezi {

ScanAverage::ScanAverage(int wanted)
    : wanted_(wanted), sums_(PixelCount, 0.0), saturated_(PixelCount, false) {
  if (wanted < 1) throw std::invalid_argument("an average of no scans");
}

void ScanAverage::add(const Scan& scan) {
  if (complete()) return;
  for (int p = 0; p < PixelCount; ++p) {
    sums_[p] += scan[p];
    if (scan[p] >= FullScaleCounts) saturated_[p] = true;
  }
  ++taken_;
}

AveragedScan ScanAverage::result() const {
  if (taken_ == 0) throw std::logic_error("an average of no scans");
  AveragedScan mean{std::vector<double>(PixelCount), saturated_};
  for (int p = 0; p < PixelCount; ++p) mean.counts[p] = sums_[p] / taken_;
  return mean;
}

}  // namespace razezi
