#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "recording.h"
#include "sim/absorber.h"
#include "virtual_instrument_fixture.h"

namespace razezi::sim_test {
namespace {

constexpr double kFullScale = 4095.0;
constexpr double kDarkLevel = 300.0;

// An instrument's own wavelength calibration, as RAZEZI_SIM_CALIBRATION
// takes it: wavelength of pixel p = c3 + c1 p + c2 p^2.
struct Calibration {
  const char* name;
  double c1, c2, c3;
  double operator()(double p) const { return c3 + c1 * p + c2 * p * p; }
  std::string Text() const {
    char text[100];
    std::snprintf(text, sizeof text, "%.17g,%.17g,%.17g", c1, c2, c3);
    return text;
  }
};
const Calibration kDefault{"Default", 0.34536, 0.000032, 337.6};
const Calibration kOff{"TwelveNanometresAndTwoAndAHalfPercentOff", 0.34536 * 1.025,
                       0.000032 * 1.025, 349.6};

// The pixel nearest `nm`, by bisection of the calibration: independent of
// how the instrument places its light.
int PixelOf(double nm, const Calibration& calibration) {
  double low = 0.0, high = PixelCount - 1;
  for (int i = 0; i < 60; ++i) {
    const double middle = (low + high) / 2;
    (calibration(middle) < nm ? low : high) = middle;
  }
  return static_cast<int>(std::lround(low));
}

using Spectrum = std::vector<double>;

Spectrum Difference(const Spectrum& a, const Spectrum& b) {
  Spectrum d(a.size());
  for (std::size_t p = 0; p < a.size(); ++p) d[p] = a[p] - b[p];
  return d;
}

// The lowest value between two wavelengths.
double LowestBetween(const Spectrum& s, double fromNm, double toNm, const Calibration& c) {
  return *std::min_element(s.begin() + PixelOf(fromNm, c), s.begin() + PixelOf(toNm, c) + 1);
}

double MeanAround(const Scan& scan, double nm) {
  const int centre = PixelOf(nm, kDefault);
  return std::accumulate(scan.begin() + centre - 5, scan.begin() + centre + 6, 0.0) / 11;
}

// Which scene one scan at 100 ms shows, under the default calibration: the
// broadband scenes light 620 nm (between the lamp's lines), and the sample
// takes most of it away at 536 nm; the lamp has lines far above the dark.
std::string SceneOf(const Scan& scan) {
  const double at620 = MeanAround(scan, 620) - kDarkLevel;
  if (at620 > 1000) return MeanAround(scan, 536) - kDarkLevel < 0.5 * at620 ? "sample" : "blank";
  return *std::max_element(scan.begin(), scan.end()) - kDarkLevel > 1000 ? "lamp" : "dark";
}

// The instrument with RAZEZI_SIM_SCENE naming a file of the test's own.
class SceneTest : public VirtualInstrumentTest {
protected:
  void SetUp() override {
    VirtualInstrumentTest::SetUp();
    path_ = TempPath(".scene");
  }
  void TearDown() override {
    VirtualInstrumentTest::TearDown();
    std::filesystem::remove_all(PathFromUtf8(path_));
  }

  // As a script should change the scene: a new file renamed over the old,
  // so that no exposure can find it half written.
  void Show(const std::string& text) {
    WriteFile(path_ + ".new", text);
    std::filesystem::rename(PathFromUtf8(path_ + ".new"), PathFromUtf8(path_));
    Set("RAZEZI_SIM_SCENE", path_);
  }

  // The mean of `scans` exposures of `scene` at `scanTimeMs`, after an open.
  Spectrum Mean(const std::string& scene, int scanTimeMs, int scans) {
    Show(scene);
    Spectrum sum(PixelCount, 0.0);
    OpenForScans(scanTimeMs, scans);
    for (int i = 0; i < scans; ++i) {
      const Scan scan = ScriptedScan();
      for (int p = 0; p < PixelCount; ++p) sum[p] += scan[p];
    }
    for (double& value : sum) value /= scans;
    return sum;
  }

  std::string path_;
};

TEST_F(SceneTest, TheFirstWordOfTheFileNamesTheScene) {
  const struct {
    std::string text;
    const char* scene;
  } cases[] = {
      {"lamp", "lamp"},
      {"dark\n", "dark"},
      {"blank", "blank"},
      {"sample", "sample"},
      {"dark\r\n", "dark"},
      {"\n\t  blank  \n", "blank"},
      {"sample through the reference absorber\nblank", "sample"},
      {std::string(252, ' ') + "dark", "dark"},  // the word ends in the 256th byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Show(c.text);
    OpenForScans(100, 1);
    EXPECT_EQ(SceneOf(ScriptedScan()), c.scene);
  }
}

// The lamp is the same scans, bit for bit and noise for noise, whether the
// variable names no file or a file that says "lamp".
TEST_F(SceneTest, TheLampSceneIsTheLampWithoutAScene) {
  const struct {
    const char* what;
    const char* variable;  // RAZEZI_SIM_SCENE; nullptr: unset
  } cases[] = {{"unset", nullptr}, {"empty", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.variable) {
      Set("RAZEZI_SIM_SCENE", c.variable);
    } else {
      test::UnsetVariable("RAZEZI_SIM_SCENE");
    }
    OpenForScans(100, 3);
    const Scan first = ScriptedScan(), second = ScriptedScan(), third = ScriptedScan();
    EXPECT_EQ(SceneOf(first), "lamp");
    Show("lamp");
    OpenForScans(100, 3);
    EXPECT_EQ(ScriptedScan(), first);
    EXPECT_EQ(ScriptedScan(), second);
    EXPECT_EQ(ScriptedScan(), third);
  }
}

// Guards a fault in which a dark, a blank and a sample, each taken after an
// open with the same seed, had the same noise: it cancels in their ratio and
// makes every measurement made of them look better than it can be. The
// difference of two scans of one scene is its noise, without the pattern.
TEST_F(SceneTest, TheScenesDoNotShareTheirNoise) {
  const auto noiseOf = [&](const char* scene) {
    Show(scene);
    OpenForScans(100, 2);
    const Scan first = ScriptedScan(), second = ScriptedScan();
    Spectrum noise(PixelCount);
    for (int p = 0; p < PixelCount; ++p) noise[p] = first[p] - second[p];
    return noise;
  };
  const auto correlation = [](const Spectrum& a, const Spectrum& b) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t p = 0; p < a.size(); ++p) {
      ab += a[p] * b[p];
      aa += a[p] * a[p];
      bb += b[p] * b[p];
    }
    return ab / std::sqrt(aa * bb);
  };
  const char* pairs[][2] = {
      {"lamp", "dark"}, {"dark", "blank"}, {"dark", "sample"}, {"blank", "sample"}};
  for (const auto& [one, other] : pairs) {
    SCOPED_TRACE(std::string(one) + " and " + other);
    EXPECT_LT(std::abs(correlation(noiseOf(one), noiseOf(other))), 0.2);
  }
}

// An exposure begins at the open, at each scan time set and when the
// previous scan completes; a scene written during an exposure shows from the
// next one on.
TEST_F(SceneTest, TheSceneIsReadAtTheStartOfEachExposure) {
  Show("dark");
  OpenForScans(100, 5);
  EXPECT_EQ(SceneOf(ScriptedScan()), "dark");
  Show("blank");
  EXPECT_EQ(SceneOf(ScriptedScan()), "dark") << "begun before the change";
  EXPECT_EQ(SceneOf(ScriptedScan()), "blank");
  Show("sample");
  ASSERT_EQ(DriverSetScanTime(100), 0);  // starts the exposure again
  EXPECT_EQ(SceneOf(ScriptedScan()), "sample");
  EXPECT_EQ(SceneOf(ScriptedScan()), "sample");
}

TEST_F(SceneTest, AFileThatNamesNoSceneFailsTheOpen) {
  enum Kind { kNothing, kFile, kFolder };
  const struct {
    const char* what;
    Kind kind;
    std::string text;
    const char* reason;
  } cases[] = {
      {"missing", kNothing, "", "No such file or directory"},
      {"a folder", kFolder, "", "not a regular file"},
      {"empty", kFile, "", "no word in its first 256 bytes"},
      {"only blanks", kFile, " \r\n\t\n", "no word in its first 256 bytes"},
      {"the word after the first 256 bytes", kFile, std::string(256, '\n') + "dark",
       "no word in its first 256 bytes"},
      {"the word running past the first 256 bytes", kFile, std::string(253, ' ') + "dark",
       "its first word goes on past its first 256 bytes"},
      {"a capital", kFile, "Blank", "\"Blank\" is no scene, expected lamp, dark, blank or sample"},
      {"a typo", kFile, "smaple\n", "\"smaple\" is no scene"},
      {"more than the name", kFile, "darkness", "\"darkness\" is no scene"},
      {"a list", kFile, "dark,blank", "\"dark,blank\" is no scene"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.kind == kFile) WriteFile(path_, c.text);
    if (c.kind == kFolder) {
      ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(path_)));
    }
    Set("RAZEZI_SIM_SCENE", path_);
    const std::string message = FailureOf([] { return DriverOpen(); });
    EXPECT_EQ(message.rfind("RAZEZI_SIM_SCENE: " + path_ + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    const float* data = nullptr;
    EXPECT_EQ(DriverReadScan(1, &data), 3) << "closed";
    std::filesystem::remove_all(PathFromUtf8(path_));
  }
}

// A scene and a recording would both be light: which one was meant?
TEST_F(SceneTest, ASceneWithARecordingFailsTheOpen) {
  const std::string recording = TempPath(".EP1");
  WriteFile(recording, RecordingBytes(1));
  Set("RAZEZI_SIM_REPLAY", recording);
  Show("blank");
  const std::string message = FailureOf([] { return DriverOpen(); });
  EXPECT_NE(message.find("RAZEZI_SIM_SCENE=\"" + path_ + "\": not together with RAZEZI_SIM_REPLAY"),
            std::string::npos)
      << message;
  std::remove(recording.c_str());
}

// The failed exposure is told, never shown with the light of another scene,
// and so is every exposure begun while the file could not be read.
TEST_F(SceneTest, AnExposureBegunWithoutItsSceneFailsItsRead) {
  Show("blank");
  OpenForScans(100, 5);
  EXPECT_EQ(SceneOf(ScriptedScan()), "blank");
  std::filesystem::remove(PathFromUtf8(path_));
  const float* data = nullptr;
  ASSERT_EQ(DriverReadScan(1, &data), 0) << "begun while the file was there";
  const float* const kept = data;
  const Scan shown = [&] {
    Scan scan{};
    std::copy(data, data + PixelCount, scan.begin());
    return scan;
  }();
  EXPECT_EQ(SceneOf(shown), "blank");

  const std::string failure = FailureOf([&] { return DriverReadScan(1, &data); });
  EXPECT_EQ(failure.rfind("RAZEZI_SIM_SCENE: " + path_ + ": No such file or directory", 0), 0u)
      << failure;
  EXPECT_EQ(data, kept);
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), kept)) << "the last scan stays as it was";

  Show("dark");
  EXPECT_NE(FailureOf([&] { return DriverReadScan(1, &data); }), "")
      << "begun when the previous one failed, still without the file";
  EXPECT_EQ(SceneOf(ScriptedScan()), "dark");
}

// Above the dark's own mean, averaged over enough scans that the noise is
// well under the tolerance: the dark does not grow with the exposure, the
// blank does in proportion.
TEST_F(SceneTest, TheLightAboveTheDarkGrowsWithTheScanTime) {
  const Spectrum dark = Mean("dark", 100, 32);
  std::vector<double> sorted(dark);
  std::nth_element(sorted.begin(), sorted.begin() + PixelCount / 2, sorted.end());
  EXPECT_NEAR(sorted[PixelCount / 2], kDarkLevel, 10);
  for (const double value : dark) {
    ASSERT_NEAR(value, kDarkLevel, 20);
  }

  const struct {
    const char* scene;
    int scanTimeMs;
    double highestAboveDark;  // fraction of full scale
  } cases[] = {
      {"dark", 100, 0.0},  {"dark", 1000, 0.0},  {"blank", 25, 0.15},
      {"blank", 50, 0.30}, {"blank", 100, 0.60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " at " + std::to_string(c.scanTimeMs) + " ms");
    const Spectrum above = Difference(Mean(c.scene, c.scanTimeMs, 16), dark);
    EXPECT_NEAR(*std::max_element(above.begin(), above.end()) / kFullScale, c.highestAboveDark,
                0.01);
  }
}

// Wide enough for a transmittance from 420 to 1000 nm, on the instrument's
// own calibration whatever the settings file says; smooth, without a line.
TEST_F(SceneTest, TheBlankLightsTheVisibleAndTheNearInfrared) {
  for (const Calibration& c : {kDefault, kOff}) {
    SCOPED_TRACE(c.name);
    Set("RAZEZI_SIM_CALIBRATION", c.Text());
    const Spectrum blank = Difference(Mean("blank", 100, 16), Mean("dark", 100, 16));
    EXPECT_GE(LowestBetween(blank, 500, 900, c), 0.40 * kFullScale);
    EXPECT_GE(LowestBetween(blank, 420, 1000, c), 0.10 * kFullScale);
    double steepest = 0;
    for (int p = 1; p < PixelCount; ++p) {
      steepest = std::max(steepest, std::abs(blank[p] - blank[p - 1]));
    }
    EXPECT_LT(steepest, 60) << "counts from one pixel to the next, noise included";
  }
}

TEST_F(SceneTest, TheBlankSaturatesAroundItsPeakAt400Ms) {
  Show("blank");
  OpenForScans(400, 1);
  const Scan scan = ScriptedScan();
  for (int p = PixelOf(500, kDefault); p <= PixelOf(900, kDefault); ++p) {
    ASSERT_EQ(scan[p], kFullScale) << p;
  }
  EXPECT_LT(scan.front(), kFullScale);
  EXPECT_LT(scan.back(), kFullScale);
  EXPECT_EQ(*std::max_element(scan.begin(), scan.end()), kFullScale);
}

// The half maximum of each band lies half its width from its peak.
TEST(AbsorberTest, EachBandHasItsPeakAndWidth) {
  for (const sim::AbsorberBand& band : sim::kAbsorberBands) {
    SCOPED_TRACE(band.peakNm);
    EXPECT_NEAR(sim::AbsorberAbsorbance(band.peakNm), band.peakAbsorbance, 1e-6);
    for (const double side : {-0.5, 0.5}) {
      EXPECT_NEAR(sim::AbsorberAbsorbance(band.peakNm + side * band.fwhmNm),
                  band.peakAbsorbance / 2, 1e-5);
    }
  }
  for (const double clear : {340.0, 1150.0}) {
    EXPECT_LT(sim::AbsorberAbsorbance(clear), 1e-6);
  }
}

// What the measurement chain computes, by hand: -log10((S - D) / (B - D))
// averaged over 64 scans of each scene, at the five pixels nearest each
// band's peak and over 420 to 900 nm, against the formula at the same
// pixels' true wavelengths.
TEST_F(SceneTest, TheSampleShowsTheAbsorbersAbsorbance) {
  for (const Calibration& c : {kDefault, kOff}) {
    SCOPED_TRACE(c.name);
    Set("RAZEZI_SIM_CALIBRATION", c.Text());
    constexpr int kScans = 64;
    const Spectrum dark = Mean("dark", 100, kScans);
    const Spectrum blank = Difference(Mean("blank", 100, kScans), dark);
    const Spectrum sample = Difference(Mean("sample", 100, kScans), dark);
    const auto measured = [&](int p) { return -std::log10(sample[p] / blank[p]); };
    const auto truth = [&](int p) { return sim::AbsorberAbsorbance(c(p)); };

    for (const sim::AbsorberBand& band : sim::kAbsorberBands) {
      SCOPED_TRACE(band.peakNm);
      const int peak = PixelOf(band.peakNm, c);
      double got = 0, expected = 0;
      for (int p = peak - 2; p <= peak + 2; ++p) {
        got += measured(p) / 5;
        expected += truth(p) / 5;
      }
      EXPECT_NEAR(expected, band.peakAbsorbance, 0.01);
      EXPECT_NEAR(got, expected, 0.01);
    }
    double squares = 0;
    const int from = PixelOf(420, c), to = PixelOf(900, c);
    for (int p = from; p <= to; ++p) squares += std::pow(measured(p) - truth(p), 2);
    EXPECT_LT(std::sqrt(squares / (to - from + 1)), 0.01);
  }
}

}  // namespace
}  // namespace razezi::sim_test
