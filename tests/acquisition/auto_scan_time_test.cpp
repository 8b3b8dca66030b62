/*
 * Tests one step of the automatic scan-time search and the report made from such a step. Each
 * parameterised case gives the search state before an exposure, the scan that exposure gave and
 * whether a dark is subtracted, then checks the outcome and the state NextScanTime returns. The
 * band sought is a highest pixel between 70 % and 85 % of the 4095-count full scale; outside it
 * the next time is chosen within the bounds learnt so far, and some outcomes end the search. The
 * report tests check the text SearchReport builds, with and without a dark.
 */
#include "acquisition/auto_scan_time.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace razezi::test {
namespace {

// Every pixel but the peak sits at this level, so the peak pixel is the highest unless a case
// raises another.
constexpr float DarkLevel = 200;

// A scan at the dark level with `peak` counts at pixel 1000.
Scan Peak(float peak) {
  Scan scan;
  scan.fill(DarkLevel);
  scan[1000] = peak;
  return scan;
}

// A dark that is high where the raw scan is highest: with it subtracted,
// pixel 1500 is the highest, at 2900 counts (71 %); without, pixel 1000 at
// 3600 (88 %).
const std::vector<double>& ShiftedDark() {
  // Built once and kept static, so the pointer from data() stays valid for every case; it holds
  // one value per pixel, PixelCount in all.
  static const std::vector<double> dark = [] {
    std::vector<double> d(PixelCount, 100.0);
    // Pixel 1000's raw 3600 becomes 2600 above this dark, below pixel 1500's 3000 - 100 = 2900.
    d[1000] = 1000;
    return d;
  }();
  return dark;
}
// Against ShiftedDark pixel 1500 is highest at 2900 / 4095 = 70.8 %, inside the band; raw, pixel
// 1000 is highest at 3600 / 4095 = 87.9 %, above it.
Scan DarkShiftsThePeak() {
  Scan scan = Peak(3600);
  scan[1500] = 3000;
  return scan;
}

// One call of NextScanTime: the state going in, how to build the scan, whether ShiftedDark is
// subtracted, and what the call must return. A state lists the next time in ms, the time last
// found too dim, the time last found too bright and the exposures taken.
struct StepCase {
  const char* name;
  ScanTimeSearch before;
  std::function<Scan()> scan;
  bool withDark;
  SearchOutcome outcome;
  ScanTimeSearch after;  // exposures counted, bounds learnt, the next time
};

// Lets gtest name a failing case by its name instead of printing the struct's bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class NextScanTimeStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(NextScanTimeStep, GivesTheOutcomeAndWhatTheSearchLearnt) {
  const StepCase& c = GetParam();
  // A null dark pointer stands for a search without dark subtraction.
  const SearchStep step =
      NextScanTime(c.before, c.scan(), c.withDark ? ShiftedDark().data() : nullptr);
  EXPECT_EQ(step.outcome, c.outcome);
  // The step reports the time it scanned at, which in every case is the time the state held going
  // in.
  EXPECT_EQ(step.scannedMs, c.before.scanTimeMs);
  EXPECT_EQ(step.search.scanTimeMs, c.after.scanTimeMs);
  EXPECT_EQ(step.search.dimMs, c.after.dimMs);
  EXPECT_EQ(step.search.brightMs, c.after.brightMs);
  EXPECT_EQ(step.search.exposures, c.after.exposures);
}

// One past the longest allowed time: a bright bound no allowed time reaches, standing for no
// too-bright time known yet.
constexpr std::int32_t NoBright = LongestScanTimeMs + 1;

// 77.5 % of 4095 is 3173.625; a next time off the band's edge follows that over the peak, rounded,
// as 100 × 3173.625 / 3481 = 91.2 → 91 and 3 × 3173.625 / 4000 = 2.4 → 2. A too-dim step raises
// the dim bound to the time scanned, a too-bright one lowers the bright bound. With 150 and 200 ms
// known, 476 ms is out of reach and the 173 ms expected is √(150 × 200) = 173.2, not 175.
// TooBright at 1 ms and TooDim at the longest time leave the bounds as they were; only the
// exposure count grows.
INSTANTIATE_TEST_SUITE_P(AutoScanTime, NextScanTimeStep,
                         ::testing::Values(
                             // The band's edges: 70 % of 4095 is 2866.5, 85 % is 3480.75.
                             StepCase{"LowestInBand",
                                      {100, 0, NoBright, 0},
                                      [] { return Peak(2867); },
                                      false,
                                      SearchOutcome::Found,
                                      {100, 0, NoBright, 1}},
                             StepCase{"HighestInBand",
                                      {100, 0, NoBright, 0},
                                      [] { return Peak(3480); },
                                      false,
                                      SearchOutcome::Found,
                                      {100, 0, NoBright, 1}},
                             // Scaled by 77.5 % / peak: 100 * 3173.625 / 2866 = 110.7.
                             StepCase{"JustBelowTheBand",
                                      {100, 0, NoBright, 0},
                                      [] { return Peak(2866); },
                                      false,
                                      SearchOutcome::Next,
                                      {111, 100, NoBright, 1}},
                             StepCase{"JustAboveTheBand",
                                      {100, 0, NoBright, 0},
                                      [] { return Peak(3481); },
                                      false,
                                      SearchOutcome::Next,
                                      {91, 0, 100, 1}},
                             StepCase{"Dim",
                                      {100, 0, NoBright, 2},
                                      [] { return Peak(1000); },
                                      false,
                                      SearchOutcome::Next,
                                      {317, 100, NoBright, 3}},
                             StepCase{
                                 "FaultGuardASaturatedPixelIsNeverInTheBandWhateverTheOthersSay",
                                 {100, 0, NoBright, 0},
                                 [] {
                                   // 3000 counts alone would lie in the band, at 73 %.
                                   Scan scan = Peak(3000);
                                   // One pixel at full scale makes the step too bright whatever
                                   // the peak: 100 ms becomes the bright bound and the next time
                                   // is 25 ms, not the 77.5 ms a peak of 4095 would scale to.
                                   scan[7] = 4095;
                                   return scan;
                                 },
                                 false,
                                 SearchOutcome::Next,
                                 {25, 0, 100, 1}},
                             StepCase{"NoLightAtAllExposesAsLongAsAllowed",
                                      {100, 0, NoBright, 0},
                                      [] { return Scan{}; },
                                      false,
                                      SearchOutcome::Next,
                                      {LongestScanTimeMs, 100, NoBright, 1}},
                             StepCase{"TooBrightAtLeastAsShortAsAllowed",
                                      {3, 0, NoBright, 0},
                                      [] { return Peak(4000); },
                                      false,
                                      SearchOutcome::Next,
                                      {2, 0, 3, 1}},
                             // 150 ms gave too little and 200 ms too much before: the scaled
                             // guess of 476 ms lies beyond what they allow.
                             StepCase{"AGuessPastAKnownEndTakesTheMiddle",
                                      {150, 0, 200, 2},
                                      [] { return Peak(1000); },
                                      false,
                                      SearchOutcome::Next,
                                      {173, 150, 200, 3}},
                             StepCase{"SaturatedAtTheShortestTime",
                                      {1, 0, NoBright, 3},
                                      [] { return Peak(4095); },
                                      false,
                                      SearchOutcome::TooBright,
                                      {1, 0, NoBright, 4}},
                             StepCase{"AboveTheBandAtTheShortestTime",
                                      {1, 0, NoBright, 3},
                                      [] { return Peak(3600); },
                                      false,
                                      SearchOutcome::TooBright,
                                      {1, 0, NoBright, 4}},
                             StepCase{"BelowTheBandAtTheLongestTime",
                                      {LongestScanTimeMs, 100, NoBright, 3},
                                      [] { return Peak(2000); },
                                      false,
                                      SearchOutcome::TooDim,
                                      {LongestScanTimeMs, 100, NoBright, 4}},
                             StepCase{"NoWholeMillisecondLeftBetweenTooDimAndTooBright",
                                      {11, 10, 12, 3},
                                      [] { return Peak(3600); },
                                      false,
                                      SearchOutcome::NoWholeTimeFits,
                                      {11, 10, 11, 4}},
                             StepCase{"TheEighthExposureOutsideTheBandEndsTheSearch",
                                      {100, 0, NoBright, 7},
                                      [] { return Peak(1000); },
                                      false,
                                      SearchOutcome::OutOfExposures,
                                      {100, 100, NoBright, 8}},
                             StepCase{"TheEighthExposureInTheBandIsFound",
                                      {100, 0, NoBright, 7},
                                      [] { return Peak(3000); },
                                      false,
                                      SearchOutcome::Found,
                                      {100, 0, NoBright, 8}},
                             StepCase{"TheDarkIsSubtractedBeforeThePeakIsTaken",
                                      {100, 0, NoBright, 0},
                                      DarkShiftsThePeak,
                                      true,
                                      SearchOutcome::Found,
                                      {100, 0, NoBright, 1}},
                             StepCase{"WithoutADarkTheRawPeakCounts",
                                      {100, 0, NoBright, 0},
                                      DarkShiftsThePeak,
                                      false,
                                      SearchOutcome::Next,
                                      {88, 0, 100, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Hand-built steps set only the fields each message reads; the second argument is the time named
// as staying when nothing was found.
TEST(AutoScanTimeReport, SaysWhatWasChosenOrWhyNothingWasAndWhatStays) {
  SearchStep step;
  step.scannedMs = 144;
  // The fraction is given in whole percent: 0.752 shows as 75 %.
  step.peakFraction = 0.752;
  step.outcome = SearchOutcome::Found;
  EXPECT_EQ(SearchReport(step, 144),
            "The scan time is now 144 ms: the highest pixel is at 75 % of full scale.");
  step.scannedMs = 1;
  step.saturatedPixels = 3;
  step.outcome = SearchOutcome::TooBright;
  // The \r in the expected texts separates the reason from the sentence about the time that stays.
  EXPECT_EQ(SearchReport(step, 100),
            "Even at 1 ms 3 pixels reach full scale: there is too much light.\r"
            "The scan time stays at 100 ms.");
  // Of the state only the dim and bright bounds reach this message: 10 ms too little light, 11 ms
  // too much.
  step.search = {11, 10, 11, 5};
  step.outcome = SearchOutcome::NoWholeTimeFits;
  EXPECT_EQ(SearchReport(step, 100),
            "No whole number of milliseconds brings the highest pixel between 70 % and 85 % "
            "of full scale: 10 ms gives too little light, 11 ms too much.\r"
            "The scan time stays at 100 ms.");
}

// With a dark the search weighs the counts above it, and the trace the user
// sees (without it) peaks higher: the report says which figure it gives.
TEST(AutoScanTimeReport, GivesTheFiguresOfADarkCorrectedSearchAsAboveTheDark) {
  struct Case {
    bool withDark;
    const char* report;
  } cases[] = {
      {true,
       "The scan time is now 100 ms: the highest pixel is at 71 % of full scale above the "
       "dark."},
      {false,
       "No scan time found in 8 exposures: at the last, 100 ms, the highest pixel is at 88 % of "
       "full scale.\rThe scan time stays at 100 ms."},
  };
  // The state {100, 0, 60001, AutoScanExposures - 1} leaves one exposure, so aboveDark comes from
  // NextScanTime itself: the corrected 2900 (70.8 %) is found at 100 ms, while the raw 3600 (87.9
  // %) is above the band and, on the eighth exposure, ends the search.
  for (const Case& c : cases) {
    // The search's last exposure: 2900 counts above the dark (71 %), 3600
    // without it (88 %).
    const SearchStep step =
        NextScanTime({100, 0, 60001, AutoScanExposures - 1}, DarkShiftsThePeak(),
                     c.withDark ? ShiftedDark().data() : nullptr);
    // Only the dark-corrected figure is followed by "above the dark".
    EXPECT_EQ(SearchReport(step, 100), c.report);
  }
  // No exposure here yields this outcome with a dark, so aboveDark is set by hand to check that
  // the no-whole-time message carries the phrase too.
  SearchStep step;
  step.aboveDark = true;
  step.search = {11, 10, 11, 5};
  step.outcome = SearchOutcome::NoWholeTimeFits;
  EXPECT_EQ(SearchReport(step, 100),
            "No whole number of milliseconds brings the highest pixel between 70 % and 85 % "
            "of full scale above the dark: 10 ms gives too little light, 11 ms too much.\r"
            "The scan time stays at 100 ms.");
}

}  // namespace
}  // namespace razezi::test
