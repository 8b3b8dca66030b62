#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "driver/scan.h"
#include "lamp.h"
#include "random.h"
#include "scene.h"

namespace razezi::sim {

// The detector in front of a scene: a dark level with a fixed pattern, shot
// and read noise, and a 12-bit converter. The seed fixes the pattern and
// each scene's sequence of exposures; the calibration places the light on
// the pixels.
class Detector {
public:
  Detector(std::uint64_t seed, const TrueCalibration& calibration);

  // One exposure of `scene`, in whole counts from 0 to 4095.
  void Expose(std::chrono::milliseconds exposure, Scene scene, Scan& scan);

private:
  // Each scene's noise, a stream of its own, by Scene; the lamp's draws the
  // dark pattern first.
  std::array<Random, kSceneCount> noise_;
  std::array<double, PixelCount> dark_;
  // Counts per millisecond of each pixel, by Scene.
  std::array<std::array<double, PixelCount>, kSceneCount> light_{};
};

}  // namespace razezi::sim
