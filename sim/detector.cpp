#include "detector.h"

#include <algorithm>
#include <cmath>

namespace razezi::sim {
namespace {

constexpr double kDarkLevel = 300.0;        // counts
constexpr double kDarkPatternSpread = 2.5;  // counts, pixel to pixel
constexpr double kReadNoise = 3.5;          // counts
constexpr double kElectronsPerCount = 4.0;  // shot noise of S counts: sqrt(S / 4)
constexpr double kFullScale = 4095.0;       // 12-bit converter

}  // namespace

Detector::Detector(std::uint64_t seed, const TrueCalibration& calibration) : random_(seed) {
  for (double& dark : dark_) dark = kDarkLevel + kDarkPatternSpread * random_.Normal();
  // The dark scene's light stays 0.
  light_[static_cast<int>(Scene::Lamp)] = LampCountsPerMs(calibration);
  light_[static_cast<int>(Scene::Blank)] = BlankCountsPerMs(calibration);
  light_[static_cast<int>(Scene::Sample)] = SampleCountsPerMs(calibration);
}

void Detector::Expose(std::chrono::milliseconds exposure, Scene scene, Scan& scan) {
  const double ms = static_cast<double>(exposure.count());
  const auto& light = light_[static_cast<int>(scene)];
  for (int p = 0; p < PixelCount; ++p) {
    const double signal = light[p] * ms;
    const double spread = std::sqrt(signal / kElectronsPerCount + kReadNoise * kReadNoise);
    const double counts = std::round(dark_[p] + signal + spread * random_.Normal());
    scan[p] = static_cast<float>(std::clamp(counts, 0.0, kFullScale));
  }
}

}  // namespace razezi::sim
