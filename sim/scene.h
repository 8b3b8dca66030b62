#pragma once

#include <array>
#include <string>

#include "driver/scan.h"
#include "lamp.h"

namespace razezi::sim {

// What is in front of the detector (RAZEZI_SIM_SCENE).
enum class Scene {
  Lamp,    // the mercury-argon calibration lamp
  Dark,    // the light blocked
  Blank,   // a broadband source through an empty cuvette
  Sample,  // the blank through the reference absorber (absorber.h)
};
inline constexpr int kSceneCount = 4;

// The scene named by the first word of the file at `path`, or why there is
// none: the file cannot be read, is no regular file, holds no word within
// its first bytes, or its first word names no scene. `failure` is then the
// whole message, "RAZEZI_SIM_SCENE: <path>: <reason>", and `scene` is
// meaningless.
struct SceneReading {
  Scene scene = Scene::Lamp;
  std::string failure;
};
SceneReading ReadScene(const std::string& path);

// The blank's light as the detector sees it, without dark level or noise:
// counts per millisecond of exposure for each pixel, at each pixel's true
// wavelength under `calibration`.
std::array<double, PixelCount> BlankCountsPerMs(const TrueCalibration& calibration);
// The blank through the reference absorber.
std::array<double, PixelCount> SampleCountsPerMs(const TrueCalibration& calibration);

}  // namespace razezi::sim
