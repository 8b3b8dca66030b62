/*
 * Tests that CalibrateFromLampScan either fits a calibration or refuses with a named reason and
 * the matching RefusalText. Each scan is built the same way: lamp wavelengths are placed at the
 * pixels where the Defaults quadratic puts them, then ScanOf renders them as counts. The starting
 * calibration handed to CalibrateFromLampScan is also Defaults, so the lines sit exactly where the
 * starting guess expects them. Parameterised cases cover too few lines and lines bunched in one
 * part of the detector; separate tests cover a neon-only scan and a residual above RmsLimitPixels.
 */
#include "calibration/lamp_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "calibration/number_text.h"
#include "synthetic_scan.h"

namespace razezi::test {
namespace {

// Read by PixelOf as wavelength = c3 + c1*p + c2*p*p. The float literals keep the values a
// single-precision settings file would hold.
const Quadratic Defaults{0.34536F, 0.000032F, 337.6F};

// Where `cal` puts `nm` on the detector.
double PixelOf(const Quadratic& cal, double nm) {
  // Solves c2*p*p + c1*p + c = 0 for the root near pixel 0. This form of the root avoids
  // subtracting two nearly equal numbers when c2 is tiny. Example: 435.833 nm gives c = -98.233
  // and sqrt(0.11927 + 0.01257) = 0.36311, so p = 196.466 / 0.70847, about 277.3.
  const double c = cal.c3 - nm;
  return -2 * c / (cal.c1 + std::sqrt(cal.c1 * cal.c1 - 4 * cal.c2 * c));
}

AveragedScan LampScan(const std::vector<double>& wavelengths) {
  std::vector<Line> lines;
  // Every line gets the same height of 1000 counts above the dark level.
  for (const double nm : wavelengths) lines.push_back({PixelOf(Defaults, nm), 1000});
  // The noise is 3 counts, so each line stands far above it.
  return ScanOf(lines, 3);
}

struct RefusalCase {
  const char* name;
  std::vector<double> wavelengths;
  Refusal refusal;
  std::string text;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class CalibrateFromLampScanRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(CalibrateFromLampScanRefuses, NamingTheReason) {
  const RefusalCase& c = GetParam();

  const LampCalibration result = CalibrateFromLampScan(LampScan(c.wavelengths), Defaults);

  // The refusal enum and the text are checked separately, so a right reason with a wrong message
  // still fails.
  EXPECT_EQ(result.refusal, c.refusal);
  EXPECT_EQ(RefusalText(result), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Lamps, CalibrateFromLampScanRefuses,
    testing::Values(
        RefusalCase{"ThreeLines",
                    {435.833, 546.074, 912.297},
                    Refusal::TooFewLines,
                    "Calibration refused: 3 lamp lines identified (of 3 found), at least 5 are "
                    "needed."},
        RefusalCase{"NoLines",
                    {},
                    Refusal::TooFewLines,
                    "Calibration refused: 0 lamp lines identified (of 0 found), at least 5 are "
                    "needed."},
        // Argon lines from 696 to 795 nm only: two sixths of the detector.
        RefusalCase{"LinesInOnePart",
                    {696.543, 706.722, 727.294, 738.398, 772.376, 794.818},
                    Refusal::Bunched,
                    "Calibration refused: the 6 lamp lines identified lie in one part of the "
                    "detector (pixels 955 to 1192); they must spread over at least 3 sixths of "
                    "it."}));

TEST(CalibrateFromLampScan, TakesNeonWhenTheMercuryArgonLinesDoNotFit) {
  const std::vector<double> neon = {540.056, 585.249, 614.306, 640.225, 692.947,
                                    703.241, 724.517, 743.890, 837.761, 878.062};

  const LampCalibration result = CalibrateFromLampScan(LampScan(neon), Defaults);

  ASSERT_EQ(result.refusal, Refusal::None) << RefusalText(result);
  EXPECT_EQ(result.lamp, "Ne");
  EXPECT_EQ(result.lines.size(), neon.size());
  // Checks pixel 0, the middle and the far end against Defaults to within 0.05 nm, so both the
  // offset and the curvature must come out right.
  for (const double p : {0.0, 1000.0, 2050.0}) EXPECT_NEAR(result.fit(p), Defaults(p), 0.05);
}

TEST(CalibrateFromLampScan, RefusesAResidualAboveTheLimit) {
  // Every line half a pixel off its place, one way or the other: a detector
  // whose lines no quadratic can follow.
  std::vector<Line> lines;
  // The sign flips from line to line, so no shift or tilt of the quadratic can absorb the offsets
  // and the residual stays near half a pixel.
  double off = 0.5;
  for (const double nm :
       {365.015, 404.656, 435.833, 546.074, 579.066, 696.543, 738.398, 826.452, 912.297, 965.779}) {
    lines.push_back({PixelOf(Defaults, nm) + off, 1000});
    off = -off;
  }

  // No noise is added, so the whole residual comes from the planted offsets.
  const LampCalibration result = CalibrateFromLampScan(ScanOf(lines, 0), Defaults);

  ASSERT_EQ(result.refusal, Refusal::ResidualTooLarge);
  // The RMS value in the text has three decimals, so the expectation formats result.rmsPixels the
  // same way rather than hard-coding a number.
  EXPECT_EQ(RefusalText(result), "Calibration refused: the RMS residual of " +
                                     FloatFixedText(0, 3, static_cast<float>(result.rmsPixels)) +
                                     " pixel exceeds the limit of 0.25 pixel.");
  EXPECT_GT(result.rmsPixels, RmsLimitPixels);
}

}  // namespace
}  // namespace razezi::test
