#include "calibration/lamp_calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "calibration/scan_average.h"
#include "virtual_instrument_fixture.h"

namespace razezi::sim_test {
namespace {

// The settings file's calibration when it holds the defaults, as the program
// holds it: singles.
const Quadratic Settings{0.34536F, 0.000032F, 337.6F};

struct LampCase {
  const char* name;
  Quadratic truth;  // the instrument's own calibration
  std::size_t leastLines;
  double mostErrorNm;  // of the new calibration, at any pixel
};

void PrintTo(const LampCase& c, std::ostream* os) { *os << c.name; }

std::string CalibrationText(const Quadratic& q) {
  char text[100];
  std::snprintf(text, sizeof text, "%.17g,%.17g,%.17g", q.c1, q.c2, q.c3);
  return text;
}

Quadratic Off(double offsetNm, double dispersion) {
  return {Settings.c1 * dispersion, Settings.c2 * dispersion, Settings.c3 + offsetNm};
}

class CalibrateFromTheVirtualLamp : public VirtualInstrumentTest,
                                    public testing::WithParamInterface<LampCase> {};

// Ten scans at the program's 100 ms, averaged, against the calibration of
// the settings file as the starting guess.
TEST_P(CalibrateFromTheVirtualLamp, FindsTheTrueCalibration) {
  const LampCase& c = GetParam();
  Set("RAZEZI_SIM_CALIBRATION", CalibrationText(c.truth));
  constexpr int Scans = 10;
  OpenForScans(100, Scans);
  ScanAverage average(Scans);
  for (int i = 0; i < Scans; ++i) average.add(ScriptedScan());

  const LampCalibration result = CalibrateFromLampScan(average.result(), Settings);

  ASSERT_EQ(result.refusal, Refusal::None) << RefusalText(result);
  EXPECT_EQ(result.lamp, "Hg-Ar");
  EXPECT_GE(result.lines.size(), c.leastLines);
  EXPECT_LT(result.rmsPixels, 0.1);
  // As the store keeps them: singles.
  const Quadratic stored{static_cast<float>(result.fit.c1), static_cast<float>(result.fit.c2),
                         static_cast<float>(result.fit.c3)};
  double worst = 0;
  for (int p = 0; p < PixelCount; ++p) worst = std::max(worst, std::abs(stored(p) - c.truth(p)));
  EXPECT_LT(worst, c.mostErrorNm);
  for (const FittedLine& line : result.lines) {
    EXPECT_NEAR(line.fittedNm, c.truth(line.pixel), c.mostErrorNm) << line.knownNm;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calibrations, CalibrateFromTheVirtualLamp,
    testing::Values(LampCase{"TwelveNanometresAndTwoAndAHalfPercentOff", Off(12, 1.025), 20, 0.05},
                    LampCase{"AtTheLimitsTheOtherWay", Off(-15, 0.97), 20, 0.05},
                    LampCase{"AtTheLimits", Off(15, 1.03), 20, 0.05},
                    LampCase{"SettingsAlreadyRight", Settings, 20, 0.02}));

}  // namespace
}  // namespace razezi::sim_test
