#include "scene.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "absorber.h"
#include "sim_file.h"

namespace razezi::sim {
namespace {

constexpr std::pair<std::string_view, Scene> kSceneNames[] = {
    {"lamp", Scene::Lamp},
    {"dark", Scene::Dark},
    {"blank", Scene::Blank},
    {"sample", Scene::Sample},
};
constexpr std::string_view kExpected = "expected lamp, dark, blank or sample";

// The first word must end within the file's first kWordLimit bytes: enough
// for a name after a line of blanks, and a mistaken path to a large file
// costs nothing. The byte after them tells whether the word ends there.
constexpr std::size_t kWordLimit = 256;
constexpr std::string_view kBlanks = " \t\r\n\v\f";

// The blank: a smooth hump in wavelength, as a halogen lamp through a
// silicon detector shows, whose top is 60 % of the converter's full scale
// above the dark level in 100 ms.
constexpr double kBlankPeakCountsPerMs = 0.6 * 4095.0 / 100.0;
constexpr double kBlankPeakNm = 700.0;
constexpr double kBlankSigmaNm = 250.0;

// Reads the file's first kWordLimit + 1 bytes into `text`: empty, or the
// reason they cannot be read.
std::string ReadStart(int fd, std::string& text) {
  FileStatus status;
  if (!StatusOf(fd, status)) return std::strerror(errno);
  if (!status.regular) return "not a regular file";
  text.assign(kWordLimit + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const std::ptrdiff_t n = ReadAt(fd, text.data() + got, text.size() - got, got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::strerror(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return {};
}

// The scene a file's text names, or the reason it names none.
SceneReading SceneOfText(std::string_view text) {
  const std::string limit = std::to_string(kWordLimit);
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos || first >= kWordLimit) {
    return {Scene::Lamp, "no word in its first " + limit + " bytes, " + std::string(kExpected)};
  }
  const std::string_view word = text.substr(first, text.find_first_of(kBlanks, first) - first);
  if (first + word.size() > kWordLimit) {
    return {Scene::Lamp,
            "its first word goes on past its first " + limit + " bytes, " + std::string(kExpected)};
  }
  for (const auto& [name, scene] : kSceneNames) {
    if (word == name) return {scene, {}};
  }
  return {Scene::Lamp, "\"" + std::string(word) + "\" is no scene, " + std::string(kExpected)};
}

}  // namespace

SceneReading ReadScene(const std::string& path) {
  SceneReading reading;
  const int fd = OpenForReading(path);
  if (fd < 0) {
    reading.failure = std::strerror(errno);
  } else {
    std::string text;
    reading.failure = ReadStart(fd, text);
    ::close(fd);
    if (reading.failure.empty()) reading = SceneOfText(text);
  }
  if (!reading.failure.empty())
    reading.failure = "RAZEZI_SIM_SCENE: " + path + ": " + reading.failure;
  return reading;
}

std::array<double, PixelCount> BlankCountsPerMs(const TrueCalibration& calibration) {
  std::array<double, PixelCount> counts{};
  for (int p = 0; p < PixelCount; ++p) {
    const double z = (calibration.Wavelength(p) - kBlankPeakNm) / kBlankSigmaNm;
    counts[p] = kBlankPeakCountsPerMs * std::exp(-0.5 * z * z);
  }
  return counts;
}

std::array<double, PixelCount> SampleCountsPerMs(const TrueCalibration& calibration) {
  std::array<double, PixelCount> counts = BlankCountsPerMs(calibration);
  for (int p = 0; p < PixelCount; ++p) {
    counts[p] *= std::pow(10.0, -AbsorberAbsorbance(calibration.Wavelength(p)));
  }
  return counts;
}

}  // namespace razezi::sim
