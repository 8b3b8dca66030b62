#pragma once

#include <vector>

#include "calibration/scan_average.h"

namespace razezi {

// An emission line found in a scan.
struct FoundLine {
  double pixel;   // the centre, to a fraction of a pixel
  double height;  // counts above the dark level at the peak pixel
  double width;   // the standard deviation of its profile, in pixels
};

// A line stands out when its peak rises this many times the scan's noise
// above the dark level.
inline constexpr double LineThresholdInNoise = 10;

// The emission lines of a scan, in pixel order: local maxima well above the
// dark level and the noise, both estimated from the scan itself, whose
// centre a Gaussian through the peak pixel and its two neighbours places.
// Left out: a peak on the first or last pixel (half the line lies off the
// detector), a single pixel without a profile, a line with a pixel at full
// scale within three pixels of its peak (its top is cut), and a peak much
// wider than the others (two lines run together).
std::vector<FoundLine> FindLines(const AveragedScan& scan);

}  // namespace razezi
