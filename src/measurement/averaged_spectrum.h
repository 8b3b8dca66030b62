#pragma once

#include <array>
#include <limits>

#include "driver/scan.h"

namespace razezi {

inline constexpr int MinAveragedScans = 1;
inline constexpr int MaxAveragedScans = 1000;
// Asks for the mean of every scan handed over, however many: a recording
// taken as a dark or reference, whose length nobody chose as N.
inline constexpr int EveryScan = std::numeric_limits<int>::max();

// The mean of N complete scans, pixel by pixel, with each pixel's highest
// count among them: a pixel whose highest count reached the converter's full
// scale is saturated whatever its mean says.
struct AveragedSpectrum {
  std::array<double, PixelCount> mean{};
  std::array<float, PixelCount> max{};
  int scans = 0;

  // Written so that a maximum that is not a number counts as out of scale;
  // inline, since the chain asks it of every pixel its windows read.
  bool saturated(int pixel) const { return !(max[pixel] < FullScaleCounts); }
};

// Averages the next `wanted` complete scans handed to it; those after are
// left out. Takes nothing from the heap once made, so that the scan tick can
// feed it.
class SpectrumAverager {
public:
  explicit SpectrumAverager(int wanted = 1);

  // Starts over, for `wanted` scans (MinAveragedScans to MaxAveragedScans,
  // or EveryScan).
  void restart(int wanted);
  void add(const Scan& scan);
  int wanted() const { return wanted_; }
  int taken() const { return taken_; }
  bool complete() const { return taken_ >= wanted_; }
  // The mean of the scans taken so far; valid once at least one was taken.
  const AveragedSpectrum& result();

private:
  int wanted_ = 1;
  int taken_ = 0;
  std::array<double, PixelCount> sums_{};
  AveragedSpectrum result_;
};

}  // namespace razezi
