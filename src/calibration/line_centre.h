#pragma once

#include <optional>
#include <span>

namespace razezi {

// A line's profile as the pixels collect it: a Gaussian of `height` at its
// top, centred on `pixel` with the standard deviation `width` in pixels,
// integrated over the width of each pixel.
struct LineProfile {
  double pixel;
  double height;
  double width;

  // The counts the profile puts into `pixel`.
  double countsAt(int pixel) const;
};

// The profile that fits `counts` best by least squares, the counts above
// the dark level of the pixels from `first` on, starting from `start`.
// Nothing when the fit runs away from its start by a pixel or more, or
// fails to settle. A Gaussian through three points alone is off by up to a
// few hundredths of a pixel, depending on where the centre falls within its
// pixel.
std::optional<LineProfile> FitLineProfile(std::span<const double> counts, int first,
                                          const LineProfile& start);

}  // namespace razezi
