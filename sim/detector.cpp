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

// The noise of scene k is seeded with seed + k * kSceneSeedStep: an odd step
// unrelated to the generator's own increment, so that no two streams of one
// seed overlap. A dark, a blank and a sample, each taken after an open with
// the same seed, must not share their noise: it would cancel in the ratio
// and flatter every measurement made of them. The lamp's stream is the
// seed's own, as it was before there were scenes, so that a seed still names
// the same lamp scans.
constexpr std::uint64_t kSceneSeedStep = 0xD1B54A32D192ED03u;

Random SceneNoise(std::uint64_t seed, Scene scene) {
  return Random(seed + static_cast<std::uint64_t>(scene) * kSceneSeedStep);
}

}  // namespace

Detector::Detector(std::uint64_t seed, const TrueCalibration& calibration)
    : noise_{SceneNoise(seed, Scene::Lamp), SceneNoise(seed, Scene::Dark),
             SceneNoise(seed, Scene::Blank), SceneNoise(seed, Scene::Sample)} {
  static_assert(static_cast<int>(Scene::Lamp) == 0);
  Random& pattern = noise_[static_cast<int>(Scene::Lamp)];
  for (double& dark : dark_) dark = kDarkLevel + kDarkPatternSpread * pattern.Normal();
  // The dark scene's light stays 0.
  light_[static_cast<int>(Scene::Lamp)] = LampCountsPerMs(calibration);
  light_[static_cast<int>(Scene::Blank)] = BlankCountsPerMs(calibration);
  light_[static_cast<int>(Scene::Sample)] = SampleCountsPerMs(calibration);
}

void Detector::Expose(std::chrono::milliseconds exposure, Scene scene, Scan& scan) {
  const double ms = static_cast<double>(exposure.count());
  const auto& light = light_[static_cast<int>(scene)];
  Random& noise = noise_[static_cast<int>(scene)];
  for (int p = 0; p < PixelCount; ++p) {
    const double signal = light[p] * ms;
    const double spread = std::sqrt(signal / kElectronsPerCount + kReadNoise * kReadNoise);
    const double counts = std::round(dark_[p] + signal + spread * noise.Normal());
    scan[p] = static_cast<float>(std::clamp(counts, 0.0, kFullScale));
  }
}

}  // namespace razezi::sim
