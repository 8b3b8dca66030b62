/*
 * Tests SpectrumAverager, which averages a set number of scans and keeps each pixel's mean and
 * highest count. It flags a pixel saturated when any scan held full scale or a value that is not
 * finite. Each test builds scans with Flat, feeds them through add, and reads result() once
 * complete() holds or the scans run out.
 */
#include "measurement/averaged_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace razezi::test {
namespace {

// Every pixel gets the same count, so a single changed pixel stands out against its neighbours.
Scan Flat(float counts) {
  Scan scan;
  scan.fill(counts);
  return scan;
}

TEST(SpectrumAverager, KeepsTheMeanAndTheHighestCountOfEachPixel) {
  SpectrumAverager averager(3);
  Scan a = Flat(100), b = Flat(200), c = Flat(600);
  a[7] = 900;
  averager.add(a);
  averager.add(b);
  averager.add(c);
  // The averager already holds its three scans, so this add changes nothing: pixel 0 stays at (100
  // + 200 + 600) / 3 = 300.
  averager.add(Flat(4095));  // one more than wanted: left out

  ASSERT_TRUE(averager.complete());
  const AveragedSpectrum& result = averager.result();
  EXPECT_EQ(result.scans, 3);
  EXPECT_EQ(result.mean[0], 300);
  EXPECT_EQ(result.max[0], 600);
  EXPECT_EQ(result.mean[7], (900.0 + 200 + 600) / 3);
  EXPECT_EQ(result.max[7], 900);
  EXPECT_FALSE(result.saturated(0));
}

// Its mean is far below full scale, but the top of one scan was cut off.
TEST(SpectrumAverager, OneClippedScanAmongThirtyTwoGoodOnesFlagsItsPixelsGuardsAMeanThatHidesIt) {
  SpectrumAverager averager(33);
  for (int i = 0; i < 33; ++i) {
    Scan scan = Flat(1000);
    if (i == 17) scan[500] = scan[501] = FullScaleCounts;
    averager.add(scan);
  }
  const AveragedSpectrum& result = averager.result();
  // A mean this close to 1000 would hide the clipped scan; only the kept maximum reveals it.
  EXPECT_LT(result.mean[500], 1200);
  EXPECT_TRUE(result.saturated(500));
  EXPECT_TRUE(result.saturated(501));
  EXPECT_FALSE(result.saturated(499));
  EXPECT_FALSE(result.saturated(502));
}

TEST(SpectrumAverager, AValueNoConverterGivesCountsAsOutOfScale) {
  for (const float strange :
       {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::infinity()}) {
    SpectrumAverager averager(2);
    Scan scan = Flat(100);
    // NaN, minus infinity and plus infinity each mark only pixel 3 as saturated, never its
    // neighbour 4.
    scan[3] = strange;
    averager.add(Flat(100));
    averager.add(scan);
    EXPECT_TRUE(averager.result().saturated(3)) << strange;
    EXPECT_FALSE(averager.result().saturated(4)) << strange;
  }
}

TEST(SpectrumAverager, RestartForgetsTheScansAndTheirMaximumGuardsAStaleSaturation) {
  SpectrumAverager averager(1);
  averager.add(Flat(4095));
  ASSERT_TRUE(averager.result().saturated(0));

  // Restarting must clear the old maximum too; otherwise pixel 0 would stay saturated from the
  // 4095 scan.
  averager.restart(2);
  EXPECT_EQ(averager.taken(), 0);
  EXPECT_FALSE(averager.complete());
  averager.add(Flat(10));
  const AveragedSpectrum& result = averager.result();
  EXPECT_EQ(result.scans, 1);
  EXPECT_EQ(result.mean[0], 10);
  EXPECT_FALSE(result.saturated(0));
}

TEST(SpectrumAverager, RefusesAnAverageOfNoScans) {
  EXPECT_THROW(SpectrumAverager(0), std::invalid_argument);
  EXPECT_THROW(SpectrumAverager(MaxAveragedScans + 1), std::invalid_argument);
  SpectrumAverager averager(MaxAveragedScans);
  // No scan has been added yet, so there is no average to return.
  EXPECT_THROW(averager.result(), std::logic_error);
}

// A recording taken as a dark holds as many scans as it was recorded with,
// more than any N the window offers: every one counts, none is dropped.
TEST(SpectrumAverager, EveryScanTakesAllScansBeyondTheLargestN) {
  SpectrumAverager averager(EveryScan);
  constexpr int Scans = MaxAveragedScans + 500;
  for (int i = 0; i < Scans; ++i) {
    Scan scan = Flat(i < MaxAveragedScans ? 100 : 400);
    if (i == Scans - 1) scan[9] = FullScaleCounts;
    averager.add(scan);
  }
  // With EveryScan the averager never reaches complete() and keeps taking scans.
  EXPECT_FALSE(averager.complete());
  const AveragedSpectrum& result = averager.result();
  EXPECT_EQ(result.scans, Scans);
  // Here the mean is (100 × MaxAveragedScans + 400 × 500) / (MaxAveragedScans + 500), so a dropped
  // scan would show.
  EXPECT_EQ(result.mean[0], (100.0 * MaxAveragedScans + 400.0 * 500) / Scans);
  EXPECT_TRUE(result.saturated(9));
  EXPECT_FALSE(result.saturated(8));
}

}  // namespace
}  // namespace razezi::test
