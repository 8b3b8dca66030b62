#pragma once

#include <vector>

#include "driver/scan.h"

namespace razezi {

// The mean of several scans, pixel by pixel, and which pixels reached full
// scale in any of them.
struct AveragedScan {
  std::vector<double> counts;
  std::vector<bool> saturated;
};

// Sums the next `wanted` complete scans handed to it; those after are left
// out.
class ScanAverage {
public:
  explicit ScanAverage(int wanted);

  void add(const Scan& scan);
  int wanted() const { return wanted_; }
  int taken() const { return taken_; }
  bool complete() const { return taken_ >= wanted_; }
  // The mean of the scans taken so far (at least one).
  AveragedScan result() const;

private:
  int wanted_;
  int taken_ = 0;
  std::vector<double> sums_;
  std::vector<bool> saturated_;
};

}  // namespace razezi
