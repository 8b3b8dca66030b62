#include "measurement/measurement_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace razezi::test {
namespace {

using Values = std::array<double, PixelCount>;

AveragedSpectrum Flat(double counts, const std::vector<int>& saturated = {}) {
  AveragedSpectrum spectrum;
  spectrum.mean.fill(counts);
  spectrum.max.fill(static_cast<float>(counts));
  for (const int p : saturated) spectrum.max[p] = FullScaleCounts;
  spectrum.scans = 1;
  return spectrum;
}

// The chain's arrays are large: one set per test, off the stack.
struct Chain {
  std::unique_ptr<ChainScratch> scratch = std::make_unique<ChainScratch>();
  std::unique_ptr<ProcessedSpectrum> out = std::make_unique<ProcessedSpectrum>();

  const ProcessedSpectrum& run(DisplayMode mode, const AveragedSpectrum& sample,
                               const AveragedSpectrum* dark, const AveragedSpectrum* reference,
                               int smoothing = 0) {
    Process(mode, sample, dark, reference, smoothing, *scratch, *out);
    return *out;
  }
};

// --- Smoothing -------------------------------------------------------------

Values Squares() {
  Values counts;
  for (int p = 0; p < PixelCount; ++p) counts[p] = static_cast<double>(p) * p;
  return counts;
}

// The window p-h..p+h, h = min(k, p, 2050 - p), summed afresh.
double BoxcarAt(const Values& in, int k, int p) {
  const int h = std::min({k, p, PixelCount - 1 - p});
  long double sum = 0;
  for (int i = p - h; i <= p + h; ++i) sum += in[i];
  return static_cast<double>(sum / (2 * h + 1));
}

struct EndCase {
  const char* name;
  int k;
  int pixel;
  double expected;  // on Squares()
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class SmoothAtTheEnds : public testing::TestWithParam<EndCase> {};

TEST_P(SmoothAtTheEnds, ShrinksTheWindowSymmetricallyGuardsAShiftedEnd) {
  const EndCase& c = GetParam();
  const auto out = std::make_unique<Values>();
  Smooth(Squares(), c.k, *out);
  EXPECT_EQ((*out)[c.pixel], c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, SmoothAtTheEnds,
    testing::Values(EndCase{"FirstPixelKeepsItsValue", 3, 0, 0},
                    EndCase{"SecondPixelReadsThree", 3, 1, (0 + 1 + 4) / 3.0},
                    EndCase{"ThirdPixelReadsFive", 3, 2, (0 + 1 + 4 + 9 + 16) / 5.0},
                    EndCase{"FullWindowFromPixelK", 2, 2, (0 + 1 + 4 + 9 + 16) / 5.0},
                    EndCase{"InTheMiddle", 1, 1000, (999.0 * 999 + 1000 * 1000 + 1001 * 1001) / 3},
                    EndCase{"LastButOnePixelReadsThree", 50, 2049,
                            (2048.0 * 2048 + 2049 * 2049 + 2050.0 * 2050) / 3},
                    EndCase{"LastPixelKeepsItsValue", 50, 2050, 2050.0 * 2050},
                    EndCase{"NoSmoothing", 0, 1234, 1234.0 * 1234}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// Whole counts (N = 1) sum exactly, so the sliding sum must give the very
// value of a window summed afresh; averages of several scans stay within a
// rounding of it, not drifting along the detector.
TEST(Smooth, MatchesEachWindowSummedAfreshGuardsADriftingRunningSum) {
  std::mt19937 random(24);
  std::uniform_int_distribution<int> whole(0, 4095);
  std::uniform_real_distribution<double> fraction(0, 4095);
  Values wholeCounts, means;
  for (int p = 0; p < PixelCount; ++p) {
    wholeCounts[p] = whole(random);
    means[p] = fraction(random);
  }
  const auto out = std::make_unique<Values>();
  for (const int k : {1, 3, 17, 50}) {
    Smooth(wholeCounts, k, *out);
    for (int p = 0; p < PixelCount; ++p) {
      ASSERT_EQ((*out)[p], BoxcarAt(wholeCounts, k, p)) << "k " << k << ", pixel " << p;
    }
    Smooth(means, k, *out);
    for (int p = 0; p < PixelCount; ++p) {
      const double expected = BoxcarAt(means, k, p);
      ASSERT_NEAR((*out)[p], expected, 4e-16 * expected) << "k " << k << ", pixel " << p;
    }
  }
}

TEST(Smooth, RefusesAHalfWidthOutOfRange) {
  const auto out = std::make_unique<Values>();
  EXPECT_THROW(Smooth(Squares(), -1, *out), std::invalid_argument);
  EXPECT_THROW(Smooth(Squares(), MaxSmoothing + 1, *out), std::invalid_argument);
}

// --- One pixel through each mode ------------------------------------------

enum class Part { None, Sample, Dark, Reference };

struct PixelCase {
  const char* name;
  DisplayMode mode;
  double sample, dark, reference;
  Part saturatedPart;  // saturated at the pixel looked at
  PixelFlag flag;
  double value;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

constexpr int Probe = 1000;

class ProcessPixel : public testing::TestWithParam<PixelCase> {};

TEST_P(ProcessPixel, GivesANumberOrSaysWhyNot) {
  const PixelCase& c = GetParam();
  const auto at = [&](double counts, Part part) {
    return Flat(counts, c.saturatedPart == part ? std::vector<int>{Probe} : std::vector<int>{});
  };
  const AveragedSpectrum sample = at(c.sample, Part::Sample);
  const AveragedSpectrum dark = at(c.dark, Part::Dark);
  const AveragedSpectrum reference = at(c.reference, Part::Reference);
  Chain chain;

  const ProcessedSpectrum& out = chain.run(c.mode, sample, &dark, &reference);

  EXPECT_EQ(out.mode, c.mode);
  EXPECT_EQ(out.flag[Probe], c.flag) << FlagName(out.flag[Probe]);
  EXPECT_NEAR(out.value[Probe], c.value, 1e-12 * std::fabs(c.value));
  for (int p = 0; p < PixelCount; ++p) ASSERT_TRUE(std::isfinite(out.value[p])) << p;
}

using enum DisplayMode;
using enum PixelFlag;

INSTANTIATE_TEST_SUITE_P(
    Modes, ProcessPixel,
    testing::Values(
        PixelCase{"Counts", Counts, 1000, 100, 2000, Part::None, None, 1000},
        PixelCase{"CountsSaturated", Counts, 4095, 100, 2000, Part::Sample, Saturated, 0},
        // Counts use no dark or reference: their saturation is no concern.
        PixelCase{"CountsIgnoreASaturatedDark", Counts, 1000, 100, 2000, Part::Dark, None, 1000},
        PixelCase{"DarkCorrected", DarkCorrected, 1000, 100, 2000, Part::None, None, 900},
        PixelCase{"DarkCorrectedBelowTheDarkIsANumber", DarkCorrected, 90, 100, 2000, Part::None,
                  None, -10},
        PixelCase{"DarkCorrectedWithASaturatedDark", DarkCorrected, 1000, 100, 2000, Part::Dark,
                  Saturated, 0},
        PixelCase{"DarkCorrectedIgnoresTheReference", DarkCorrected, 1000, 100, 2000,
                  Part::Reference, None, 900},
        PixelCase{"Transmittance", Transmittance, 550, 100, 1000, Part::None, None, 50},
        PixelCase{"TransmittanceAboveTheReference", Transmittance, 1900, 100, 1000, Part::None,
                  None, 200},
        PixelCase{"Absorbance", Absorbance, 190, 100, 1000, Part::None, None, 1},
        PixelCase{"AbsorbanceBelowZero", Absorbance, 3100, 100, 400, Part::None, None, -1},
        // An absorbance of 0 here would be a made-up number.
        PixelCase{"ReferenceEqualToTheDarkIsFlaggedNotZeroGuardsAnAbsorbanceOf0", Absorbance, 100,
                  100, 100, Part::None, ReferenceAtDark, 0},
        PixelCase{"ReferenceBelowTheDark", Transmittance, 500, 100, 90, Part::None, ReferenceAtDark,
                  0},
        PixelCase{"NegativeTransmittanceReportedAsItIsGuardsAClampedValue", Transmittance, 80, 100,
                  1000, Part::None, SampleAtDark, 100 * -20.0 / 900},
        PixelCase{"TransmittanceAtTheDarkIsZero", Transmittance, 100, 100, 1000, Part::None,
                  SampleAtDark, 0},
        PixelCase{"AbsorbanceBelowTheDarkHasNoValue", Absorbance, 80, 100, 1000, Part::None,
                  SampleAtDark, 0},
        // The smallest signal there is still has a finite absorbance.
        PixelCase{"AbsorbanceOfTheLeastSignal", Absorbance, std::nextafter(100.0, 200.0), 100, 4000,
                  Part::None, None, -std::log10((std::nextafter(100.0, 200.0) - 100) / 3900)},
        // The first flag that holds, in the order saturated, reference, sample.
        PixelCase{"SaturatedBeforeReferenceAtDark", Absorbance, 100, 4095, 4095, Part::Dark,
                  Saturated, 0},
        PixelCase{"SaturatedReferenceInTransmittance", Transmittance, 550, 100, 1000,
                  Part::Reference, Saturated, 0},
        PixelCase{"ReferenceAtDarkBeforeSampleAtDark", Transmittance, 50, 100, 100, Part::None,
                  ReferenceAtDark, 0}),
    [](const testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// --- Smoothing in the chain -------------------------------------------------

struct SpreadCase {
  const char* name;
  int k;
  int saturatedPixel;
  int firstFlagged, lastFlagged;
};

void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.name; }

class SaturationSpread : public testing::TestWithParam<SpreadCase> {};

// Two scans of `counts` through the averager, one of them with `lost` at
// `pixel`: full scale, or a value no converter gives (a driver that lost the
// count).
AveragedSpectrum TwoScans(float counts, int pixel, float lost) {
  SpectrumAverager averager(2);
  Scan scan;
  scan.fill(counts);
  averager.add(scan);
  if (pixel >= 0) scan[pixel] = lost;
  averager.add(scan);
  return averager.result();
}

// Each smoothed pixel holds a share of every pixel its window reads, whether
// the pixel reached full scale or its value was lost; no pixel beyond the
// windows loses its value, guarding a running sum that keeps a NaN or an
// infinity for the rest of the detector.
TEST_P(SaturationSpread, FlagsEveryPixelWhoseWindowReadsItGuardsAHiddenShare) {
  const SpreadCase& c = GetParam();
  constexpr float Infinity = std::numeric_limits<float>::infinity();
  for (const float lost :
       {FullScaleCounts, std::numeric_limits<float>::quiet_NaN(), Infinity, -Infinity}) {
    for (const Part part : {Part::Sample, Part::Dark, Part::Reference}) {
      const auto at = [&](Part in) { return part == in ? c.saturatedPixel : -1; };
      const AveragedSpectrum sample = TwoScans(900, at(Part::Sample), lost);
      const AveragedSpectrum dark = TwoScans(100, at(Part::Dark), lost);
      const AveragedSpectrum reference = TwoScans(1700, at(Part::Reference), lost);
      Chain chain;

      const ProcessedSpectrum& out = chain.run(Absorbance, sample, &dark, &reference, c.k);

      for (int p = 0; p < PixelCount; ++p) {
        const bool inside = p >= c.firstFlagged && p <= c.lastFlagged;
        ASSERT_EQ(out.flag[p], inside ? Saturated : None)
            << "pixel " << p << ", lost " << lost << " in part " << static_cast<int>(part);
        if (!inside) {
          ASSERT_NEAR(out.value[p], std::log10(2.0), 1e-12) << p;
        }
      }
    }
  }
}

// A trace of counts alone is smoothed too: a value the driver lost leaves no
// mean in the windows that read it, and every other window its own.
TEST(Smooth, AValueThatIsNoNumberSpoilsOnlyTheWindowsThatReadIt) {
  constexpr int K = 3;
  constexpr int Lost = 600;
  for (const double lost : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    Values counts = Squares();
    counts[Lost] = lost;
    const auto out = std::make_unique<Values>();
    Smooth(counts, K, *out);
    for (int p = 0; p < PixelCount; ++p) {
      if (std::abs(p - Lost) <= K) {
        ASSERT_TRUE(std::isnan((*out)[p])) << p;
      } else {
        ASSERT_EQ((*out)[p], BoxcarAt(Squares(), K, p)) << p;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, SaturationSpread,
                         testing::Values(SpreadCase{"Unsmoothed", 0, 700, 700, 700},
                                         SpreadCase{"InTheMiddle", 3, 1000, 997, 1003},
                                         // Pixel 2 reads only 0..4.
                                         SpreadCase{"NearTheStart", 3, 5, 3, 8},
                                         SpreadCase{"OnTheFirstPixel", 3, 0, 0, 3},
                                         SpreadCase{"OnTheLastPixel", 3, 2050, 2047, 2050},
                                         SpreadCase{"WidestWindow", 50, 1000, 950, 1050}),
                         [](const testing::TestParamInfo<SpreadCase>& info) {
                           return std::string(info.param.name);
                         });

// Smoothing the ratio would weigh a pixel where the reference is weak as much
// as its strong neighbours: the signal and the reference are each smoothed
// first, so the ratio is that of the light actually collected.
TEST(Process, SmoothsSampleDarkAndReferenceBeforeTheRatioGuardsASmoothedRatio) {
  AveragedSpectrum sample = Flat(200), dark = Flat(100), reference = Flat(1100);
  sample.mean[Probe] = 500;
  reference.mean[Probe] = 350;
  dark.mean[Probe + 1] = 40;  // the dark is smoothed too, S - D and R - D rise by 20 there
  Chain chain;

  const ProcessedSpectrum& out = chain.run(Transmittance, sample, &dark, &reference, 1);

  // S - D = (100 + 400 + 160) / 3, R - D = (1000 + 250 + 1060) / 3.
  EXPECT_NEAR(out.value[Probe], 100 * 660.0 / 2310, 1e-12);
  EXPECT_EQ(out.flag[Probe], None);
}

TEST(Process, ModesNeedingNoDarkOrReferenceRunWithoutThem) {
  const AveragedSpectrum sample = Flat(300, {5});
  const AveragedSpectrum dark = Flat(100);
  Chain chain;

  const ProcessedSpectrum& counts = chain.run(Counts, sample, nullptr, nullptr, 2);
  EXPECT_EQ(counts.value[1000], 300);
  EXPECT_EQ(CountFlags(counts).saturated, 5);  // pixels 3 to 7

  const ProcessedSpectrum& corrected = chain.run(DarkCorrected, sample, &dark, nullptr);
  EXPECT_EQ(corrected.value[1000], 200);
}

TEST(Process, RefusesAModeWithoutWhatItNeeds) {
  const AveragedSpectrum spectrum = Flat(300);
  Chain chain;
  EXPECT_THROW(chain.run(DarkCorrected, spectrum, nullptr, &spectrum), std::invalid_argument);
  EXPECT_THROW(chain.run(Transmittance, spectrum, &spectrum, nullptr), std::invalid_argument);
  EXPECT_THROW(chain.run(Absorbance, spectrum, nullptr, nullptr), std::invalid_argument);
}

// A pixel flagged on one run must not keep its flag on the next.
TEST(Process, CountsEachFlagOfTheLastRunGuardsAFlagLeftOver) {
  AveragedSpectrum sample = Flat(500, {10, 11}), dark = Flat(100), reference = Flat(1000);
  sample.mean[20] = sample.mean[21] = sample.mean[22] = 100;  // at the dark
  reference.mean[30] = 50;                                    // below the dark
  Chain chain;

  EXPECT_EQ(CountFlags(chain.run(Absorbance, sample, &dark, &reference)).saturated, 2);
  const FlagCounts counts = CountFlags(chain.run(Absorbance, sample, &dark, &reference));
  EXPECT_EQ(counts.saturated, 2);
  EXPECT_EQ(counts.sampleAtDark, 3);
  EXPECT_EQ(counts.referenceAtDark, 1);

  const FlagCounts clean = CountFlags(chain.run(Counts, Flat(500), nullptr, nullptr));
  EXPECT_EQ(clean.saturated + clean.sampleAtDark + clean.referenceAtDark, 0);
}

// --- The modes as the window and the files name them ------------------------

TEST(DisplayModes, CaptionColumnAndWhatEachNeeds) {
  struct Row {
    DisplayMode mode;
    std::string_view caption, column;
    bool dark, reference;
  };
  for (const Row& row : {
           Row{Counts, "Counts", "counts", false, false},
           Row{DarkCorrected, "Dark-corrected", "dark_corrected", true, false},
           Row{Transmittance, "Transmittance / reflectance %", "transmittance_percent", true, true},
           Row{Absorbance, "Absorbance", "absorbance", true, true},
       }) {
    EXPECT_EQ(ModeCaption(row.mode), row.caption);
    EXPECT_EQ(ModeColumn(row.mode), row.column);
    EXPECT_EQ(NeedsDark(row.mode), row.dark) << row.caption;
    EXPECT_EQ(NeedsReference(row.mode), row.reference) << row.caption;
  }
  EXPECT_EQ(FlagName(None), "");
  EXPECT_EQ(FlagName(Saturated), "saturated");
  EXPECT_EQ(FlagName(ReferenceAtDark), "reference_at_dark");
  EXPECT_EQ(FlagName(SampleAtDark), "sample_at_dark");
}

}  // namespace
}  // namespace razezi::test
