/*
 * Checks the virtual instrument's lamp spectrum: a fixed RAZEZI_SIM_SEED reproduces the same scans
 * after each open while the noise changes from scan to scan, known lines fall at the pixels the
 * default calibration predicts, and readings are whole counts between 0 and 4095. Each test opens
 * through OpenForScans, whose status script gives complete scans without waiting on the scan time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "virtual_instrument_fixture.h"

namespace razezi::sim_test {
namespace {

using SpectrumTest = VirtualInstrumentTest;

// The default calibration, inverted by bisection: independent of how the
// instrument places its lines.
double PixelOf(double wavelengthNm) {
  const auto wavelength = [](double p) { return 337.6 + 0.34536 * p + 0.000032 * p * p; };
  double low = 0.0, high = PixelCount - 1;
  // Sixty halvings of 0..PixelCount-1 narrow the span far below a pixel; the calibration rises
  // over it, so the lower end converges to the fractional pixel of the wavelength.
  for (int i = 0; i < 60; ++i) {
    const double middle = (low + high) / 2;
    (wavelength(middle) < wavelengthNm ? low : high) = middle;
  }
  return low;
}

float Median(const Scan& scan) {
  std::vector<float> sorted(scan.begin(), scan.end());
  // nth_element places the middle value at PixelCount/2 without a full sort; the line test uses it
  // as the dark level.
  std::nth_element(sorted.begin(), sorted.begin() + PixelCount / 2, sorted.end());
  return sorted[PixelCount / 2];
}

TEST_F(SpectrumTest, TheSeedFixesTheScans) {
  Set("RAZEZI_SIM_SEED", "42");
  OpenForScans(100, 2);
  const Scan first = ScriptedScan();
  const Scan second = ScriptedScan();
  EXPECT_NE(first, second) << "the noise must change from scan to scan";

  // Reopening with the same seed starts the noise over, so both scans repeat in order.
  OpenForScans(100, 2);
  EXPECT_EQ(ScriptedScan(), first);
  EXPECT_EQ(ScriptedScan(), second);

  Set("RAZEZI_SIM_SEED", "43");
  OpenForScans(100, 1);
  EXPECT_NE(ScriptedScan(), first);
}

// Well-separated lines of both elements; a short exposure keeps them below
// full scale so that their centroids are true.
TEST_F(SpectrumTest, LinesSitAtTheirWavelengthsUnderTheDefaultCalibration) {
  OpenForScans(20, 1);
  const Scan scan = ScriptedScan();
  const float dark = Median(scan);
  EXPECT_GT(dark, 100.0f);
  EXPECT_LT(dark, 1000.0f);

  for (const double line : {404.656, 435.833, 546.074, 696.543, 763.511, 842.465, 912.297}) {
    SCOPED_TRACE(line);
    const double expected = PixelOf(line);
    const int near = static_cast<int>(std::lround(expected));
    // The brightest pixel within 8 of the predicted one, 17 pixels in all.
    const int peak = static_cast<int>(
        std::max_element(scan.begin() + near - 8, scan.begin() + near + 9) - scan.begin());
    EXPECT_GT(scan[peak] - dark, 150.0f) << "a line stands well above the dark level";
    EXPECT_LT(scan[peak], 4095.0f);
    double weight = 0, moment = 0;
    // Centroid over peak±4 of the counts above dark, negatives clamped to zero so noise below the
    // dark cannot pull it; it must fall within half a pixel of the fractional pixel.
    for (int p = peak - 4; p <= peak + 4; ++p) {
      const double above = std::max(0.0f, scan[p] - dark);
      weight += above;
      moment += above * p;
    }
    EXPECT_NEAR(moment / weight, expected, 0.5);
  }
}

TEST_F(SpectrumTest, ReadingsAreWholeCountsThatClipAtFullScale) {
  const struct {
    int scanTimeMs;
    bool clipped;
  } cases[] = {{20, false}, {1000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scanTimeMs);
    OpenForScans(c.scanTimeMs, 1);
    const Scan scan = ScriptedScan();
    for (const float value : scan) {
      // A value equal to its own rounding is a whole count.
      ASSERT_EQ(value, std::round(value));
      ASSERT_GE(value, 0.0f);
      ASSERT_LE(value, 4095.0f);
    }
    const auto fullScale = std::count(scan.begin(), scan.end(), 4095.0f);
    if (c.clipped) {
      EXPECT_GT(fullScale, 20) << "the strong lines saturate over several pixels";
    } else {
      EXPECT_EQ(fullScale, 0);
    }
  }
}

}  // namespace
}  // namespace razezi::sim_test
