#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/auto_scan_time.h"
#include "acquisition/measuring.h"
#include "calibration/scan_time_setting.h"
#include "test_rig.h"

namespace razezi::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

constexpr std::string_view Settings = "[Cal]\r\nc4=7\r\n";

std::optional<std::string> FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ScanTimeCalls(const ScriptedDriver& driver) {
  std::vector<std::string> calls;
  std::copy_if(driver.calls().begin(), driver.calls().end(), std::back_inserter(calls),
               [](const std::string& call) { return call.starts_with("DriverSetScanTime("); });
  return calls;
}

class ScanTime : public ::testing::Test {
protected:
  void start() {
    rig.form.DoActivate();
    ASSERT_FALSE(rig.unit.DeviceClosed);
    rig.journal.entries.clear();
  }
  TestRig rig;
};

TEST_F(ScanTime, TheStartUpSendsTheStoredScanTimeOnceTheDefaultHasGone) {
  rig.writeSettings("[Acquisition]\r\nScanTimeMs=250\r\n");

  rig.form.DoActivate();

  EXPECT_THAT(
      rig.journal.entries,
      ElementsAre("installExitHook()", "DriverOpen()", "DriverSetMode(0)", "DriverSetScanTime(100)",
                  "DriverConfigure(5, 4, 1)", "DriverSetScanTime(250)", "createEvent()",
                  "event.reset()", "Timer1.setInterval(4)"));
  EXPECT_EQ(rig.unit.ScanTimeMs, 250);
}

TEST_F(ScanTime, AChosenScanTimeReachesTheDriverAtOnceAndTheSettingsFileAfterItsOtherLines) {
  rig.writeSettings(Settings);
  start();
  rig.platform.script(Answer::Type("250"));

  rig.form.ScanTime1Click();

  ASSERT_EQ(rig.platform.boxes().size(), 1u);
  EXPECT_EQ(rig.platform.boxes()[0].caption, "Scan Time");
  EXPECT_EQ(rig.platform.boxes()[0].prompt, "Scan time in milliseconds");
  EXPECT_EQ(rig.platform.boxes()[0].text, "100");
  EXPECT_THAT(ScanTimeCalls(rig.driver),
              ElementsAre("DriverSetScanTime(100)", "DriverSetScanTime(250)"));
  EXPECT_EQ(rig.unit.ScanTimeMs, 250);
  EXPECT_EQ(FileText(rig.unit.settingsFile),
            std::string(Settings) + "[Acquisition]\r\nScanTimeMs=250\r\n");

  // The scan cycle's Retry after a timeout asks for the chosen time too.
  rig.driver.queueStatus(2);
  rig.driver.queueStatus(1);
  rig.platform.script(Answer::Press(Button::Retry));
  rig.platform.tick();
  EXPECT_EQ(ScanTimeCalls(rig.driver).back(), "DriverSetScanTime(250)");
  EXPECT_EQ(ScanTimeCalls(rig.driver).size(), 3u);
}

struct UnchangedCase {
  const char* name;
  std::vector<Answer> answers;
  std::vector<std::string> boxTexts;
};

void PrintTo(const UnchangedCase& c, std::ostream* os) { *os << c.name; }

class ScanTimeUnchanged : public ::testing::TestWithParam<UnchangedCase> {};

// The settings file keeps no scan time until one is chosen: it stays as it
// was to the byte, and the driver is not asked again.
TEST_P(ScanTimeUnchanged, LeavesTheDriverAndTheSettingsFileAlone) {
  TestRig rig;
  rig.writeSettings(Settings);
  rig.form.DoActivate();
  for (const Answer& answer : GetParam().answers) rig.platform.script(answer);

  rig.form.ScanTime1Click();

  std::vector<std::string> texts;
  for (const ShownBox& box : rig.platform.boxes()) texts.push_back(box.text);
  EXPECT_EQ(texts, GetParam().boxTexts);
  EXPECT_THAT(ScanTimeCalls(rig.driver), ElementsAre("DriverSetScanTime(100)"));
  EXPECT_EQ(FileText(rig.unit.settingsFile), std::string(Settings));
}

INSTANTIATE_TEST_SUITE_P(
    ScanTime, ScanTimeUnchanged,
    ::testing::Values(UnchangedCase{"Cancel", {Answer::CancelInput()}, {"100"}},
                      UnchangedCase{"TheSameTimeAgain", {Answer::Type("100")}, {"100"}},
                      // Refused answers are shown and asked again; Cancel then answers the
                      // first box's default.
                      UnchangedCase{
                          "OutOfRangeThenCancel",
                          {Answer::Type("0"), Answer::Press(Button::Ok), Answer::Type("60001"),
                           Answer::Press(Button::Ok), Answer::Type("1.5"),
                           Answer::Press(Button::Ok), Answer::CancelInput()},
                          {"100", "'0' is no scan time from 1 to 60000 ms.", "0",
                           "'60001' is no scan time from 1 to 60000 ms.", "60001",
                           "'1.5' is no scan time from 1 to 60000 ms.", "1.5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanTime, TheLimitsAreAccepted) {
  start();
  rig.platform.script(Answer::Type("60000"));
  rig.form.ScanTime1Click();
  rig.platform.script(Answer::Type("1"));
  rig.form.ScanTime1Click();
  EXPECT_THAT(
      ScanTimeCalls(rig.driver),
      ElementsAre("DriverSetScanTime(100)", "DriverSetScanTime(60000)", "DriverSetScanTime(1)"));
  EXPECT_EQ(LoadScanTime(rig.unit.settingsFile), 1);
}

// A series records every scan at one scan time and counts its delay in steps
// of it: the scan time waits until the series has ended.
TEST_F(ScanTime, WhileASeriesRecordsNeitherCommandChangesTheScanTime) {
  start();
  rig.unit.EpisodicActive = true;
  const std::string refusal =
      "The scan time cannot change while a series is recorded: stop it first.";
  rig.platform.script(Answer::Press(Button::Ok));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.ScanTime1Click();
  rig.form.AutoScanTime1Click();

  EXPECT_EQ(rig.platform.messageTexts(), (std::vector<std::string>{refusal, refusal}));
  EXPECT_EQ(rig.unit.ScanTimeMs, 100);
  EXPECT_THAT(ScanTimeCalls(rig.driver), ElementsAre("DriverSetScanTime(100)"));
  EXPECT_FALSE(FileText(rig.unit.settingsFile));
}

// A linear instrument: the dark level plus counts that grow in proportion to
// the exposure, clipped at full scale. The first complete scan after each
// change of the scan time is all at full scale, as one that straddled the
// change could be: the search must leave it out.
class LinearInstrument {
public:
  LinearInstrument(TestRig& rig, double peakPerMs) : rig_(rig), peakPerMs_(peakPerMs) {}

  // Ticks until the search's box has shown, at most `ticks` times.
  void runSearch(int ticks) {
    for (int i = 0; i < ticks && rig_.platform.boxes().size() == boxesBefore_; ++i) {
      const std::vector<std::string> calls = ScanTimeCalls(rig_.driver);
      if (calls.size() != seenCalls_ || std::exchange(searchBegins_, false)) {
        seenCalls_ = calls.size();
        Scan straddled;
        straddled.fill(4095);
        rig_.driver.queueScan(straddled);
      } else {
        rig_.driver.queueScan(at(rig_.unit.ScanTimeMs));
        ++exposures_;
      }
      rig_.platform.tick();
    }
  }
  // The search begins with the next tick: the scan under way then is left
  // out too.
  void begin() {
    searchBegins_ = true;
    seenCalls_ = ScanTimeCalls(rig_.driver).size();
    boxesBefore_ = rig_.platform.boxes().size();
  }
  Scan at(std::int32_t ms) const {
    Scan scan;
    for (int p = 0; p < PixelCount; ++p) {
      const double shape = std::exp(-std::pow((p - 1000) / 200.0, 2));
      scan[p] = static_cast<float>(std::min(4095.0, std::round(200 + peakPerMs_ * ms * shape)));
    }
    return scan;
  }
  int exposures() const { return exposures_; }

private:
  TestRig& rig_;
  double peakPerMs_;
  bool searchBegins_ = false;
  std::size_t seenCalls_ = 0;
  std::size_t boxesBefore_ = 0;
  int exposures_ = 0;
};

TEST_F(ScanTime, AutoScanTimeBringsThePeakIntoTheBandAndKeepsTheTimeFound) {
  rig.writeSettings(Settings);
  start();
  LinearInstrument instrument(rig, 20);
  instrument.begin();
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.AutoScanTime1Click();
  EXPECT_EQ(rig.form.notice(), "Auto Scan Time: trying 100 ms");
  instrument.runSearch(20);

  // 100 ms gives 200 + 2000 counts (54 %); 100 * 3173.6 / 2200 is 144 ms,
  // which gives 3080 (75 %).
  ASSERT_EQ(rig.platform.boxes().size(), 1u);
  EXPECT_EQ(rig.platform.boxes()[0].type, BoxType::Information);
  EXPECT_EQ(rig.platform.boxes()[0].text,
            "The scan time is now 144 ms: the highest pixel is at 75 % of full scale.");
  EXPECT_EQ(instrument.exposures(), 2);
  EXPECT_THAT(ScanTimeCalls(rig.driver),
              ElementsAre("DriverSetScanTime(100)", "DriverSetScanTime(144)"));
  EXPECT_EQ(rig.unit.ScanTimeMs, 144);
  EXPECT_EQ(rig.form.notice(), "Scan time 144 ms");
  EXPECT_EQ(FileText(rig.unit.settingsFile),
            std::string(Settings) + "[Acquisition]\r\nScanTimeMs=144\r\n");
}

TEST_F(ScanTime, AutoScanTimeSubtractsTheDarkItIsGiven) {
  start();
  LinearInstrument instrument(rig, 20);
  instrument.begin();
  const std::vector<double> dark(PixelCount, 200.0);
  AutoScanTime search(rig.unit, dark.data());
  std::optional<SearchStep> last;
  rig.platform.onTick = [&] {
    rig.form.DoScan();
    if (!last) last = search.take(rig.unit);
  };

  instrument.runSearch(6);

  // 2000 counts above the dark at 100 ms: 159 ms gives 3180 (78 %).
  ASSERT_TRUE(last);
  EXPECT_EQ(last->outcome, SearchOutcome::Found);
  EXPECT_EQ(last->scannedMs, 159);
  EXPECT_EQ(rig.unit.ScanTimeMs, 159);
  EXPECT_EQ(LoadScanTime(rig.unit.settingsFile), 159);
}

// A timeout retried during the search sets the scan time again: the scan
// that follows may straddle that, and the search leaves it out as it leaves
// out the one after its own changes.
TEST_F(ScanTime, AutoScanTimeLeavesOutTheScanAfterARetriedTimeout) {
  start();
  LinearInstrument instrument(rig, 20);
  instrument.begin();
  rig.form.AutoScanTime1Click();
  instrument.runSearch(1);
  rig.driver.queueStatus(2);
  rig.platform.script(Answer::Press(Button::Retry));
  rig.platform.tick();
  rig.platform.script(Answer::Press(Button::Ok));

  // The first scan after the Retry straddles it.
  instrument.begin();
  instrument.runSearch(20);

  EXPECT_EQ(rig.platform.messageTexts(),
            (std::vector<std::string>{
                "Scan Timeout",
                "The scan time is now 144 ms: the highest pixel is at 75 % of full scale."}));
  EXPECT_EQ(instrument.exposures(), 2);
}

// A reference begun before Auto Scan Time (with some scans in it, as N
// allows) must not be kept at the level of another exposure than the one
// stamped on it: each step's change starts it again, the scans that may
// straddle a change are left out, and it is kept at the scan time found.
class TakeUnderAutoScanTime : public ::testing::TestWithParam<int> {};

TEST_P(TakeUnderAutoScanTime, StartsAgainAtEachStepAndIsKeptAtTheScanTimeFound) {
  const int scans = GetParam();
  TestRig rig;
  rig.driver.setInstrumentName("Virtual instrument");
  rig.form.DoActivate();
  rig.platform.script(Answer::Type(std::to_string(scans)));
  rig.form.AverageScans1Click();
  LinearInstrument instrument(rig, 20);
  rig.form.TakeReference1Click();
  const int before = std::min(scans - 1, 5);
  for (int i = 0; i < before; ++i) rig.driver.queueScan(instrument.at(100));
  rig.platform.runTicks(before);
  instrument.begin();
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.AutoScanTime1Click();
  instrument.runSearch(20);

  ASSERT_EQ(rig.platform.messageTexts(),
            (std::vector<std::string>{
                "The scan time is now 144 ms: the highest pixel is at 75 % of full scale."}));
  // The search's last exposure is the take's first.
  EXPECT_EQ(MeasurementStatusText(rig.unit),
            "Taking reference again at 144 ms: 1 of " + std::to_string(scans) + " scans");
  const MeasurementState& state = *rig.unit.measurement;
  for (int i = 0; i < scans + 1 && !state.reference; ++i) {
    rig.driver.queueScan(instrument.at(144));
    rig.platform.tick();
  }

  ASSERT_TRUE(state.reference) << rig.platform.messageTexts().back();
  EXPECT_EQ(state.reference->settings.scanTimeMs, 144);
  EXPECT_EQ(state.reference->counts.scans, scans);
  EXPECT_EQ(state.reference->counts.mean[1000], instrument.at(144)[1000]);
  EXPECT_EQ(state.reference->counts.max[1000], instrument.at(144)[1000]);
  EXPECT_EQ(MeasurementStatusText(rig.unit), "");
  EXPECT_EQ(rig.platform.boxes().size(), 2u) << "N's input box and the search's box";
}

INSTANTIATE_TEST_SUITE_P(ScanTime, TakeUnderAutoScanTime, ::testing::Values(1, 2, 10),
                         [](const auto& info) { return "N" + std::to_string(info.param); });

// The status line names the scan time in force, whichever command changed
// it last.
TEST_F(ScanTime, TheNoticeNamesTheScanTimeInForceAfterEveryChange) {
  start();
  LinearInstrument instrument(rig, 20);
  instrument.begin();
  rig.platform.script(Answer::Press(Button::Ok));
  rig.form.AutoScanTime1Click();
  instrument.runSearch(20);
  EXPECT_EQ(rig.form.notice(), "Scan time 144 ms");

  for (const char* chosen : {"400", "100"}) {
    rig.platform.script(Answer::Type(chosen));
    rig.form.ScanTime1Click();
    EXPECT_EQ(rig.form.notice(), "Scan time " + std::string(chosen) + " ms");
  }
  rig.platform.script(Answer::CancelInput());
  rig.form.ScanTime1Click();
  EXPECT_EQ(rig.form.notice(), "Scan time 100 ms");
}

struct FailedSearchCase {
  const char* name;
  double peakPerMs;
  std::string report;
  int exposures;
};

void PrintTo(const FailedSearchCase& c, std::ostream* os) { *os << c.name; }

class AutoScanTimeFails : public ::testing::TestWithParam<FailedSearchCase> {};

TEST_P(AutoScanTimeFails, SaysWhyAndPutsTheScanTimeBackWithoutWritingIt) {
  TestRig rig;
  rig.form.DoActivate();
  LinearInstrument instrument(rig, GetParam().peakPerMs);
  instrument.begin();
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.AutoScanTime1Click();
  instrument.runSearch(30);

  ASSERT_EQ(rig.platform.boxes().size(), 1u);
  EXPECT_EQ(rig.platform.boxes()[0].type, BoxType::Warning);
  EXPECT_EQ(rig.platform.boxes()[0].text, GetParam().report);
  EXPECT_EQ(instrument.exposures(), GetParam().exposures);
  EXPECT_EQ(rig.unit.ScanTimeMs, 100);
  EXPECT_EQ(ScanTimeCalls(rig.driver).back(), "DriverSetScanTime(100)");
  EXPECT_FALSE(FileText(rig.unit.settingsFile));
}

INSTANTIATE_TEST_SUITE_P(
    ScanTime, AutoScanTimeFails,
    ::testing::Values(
        // 100, 25, 6, 2 and 1 ms all reach full scale.
        FailedSearchCase{"TooBright", 5000,
                         "Even at 1 ms 199 pixels reach full scale: there is too much "
                         "light.\rThe scan time stays at 100 ms.",
                         5},
        FailedSearchCase{"TooDim", 0.0001,
                         "Even at 60000 ms the highest pixel is at 5 % of full scale: there is "
                         "too little light.\rThe scan time stays at 100 ms.",
                         4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanTime, WhileAutoScanTimeRunsTheCommandsThatWouldDisturbItWait) {
  start();
  rig.form.AutoScanTime1Click();
  const std::string wait = "Auto Scan Time is under way: wait for its result.";
  for (int i = 0; i < 4; ++i) rig.platform.script(Answer::Press(Button::Ok));

  rig.form.ScanTime1Click();
  rig.form.AutoScanTime1Click();
  rig.form.SaveEP1Click();
  rig.form.CalibrateFromLamp1Click();

  EXPECT_EQ(rig.platform.messageTexts(), (std::vector<std::string>(4, wait)));
  EXPECT_FALSE(rig.unit.lampAverage);
  EXPECT_THAT(ScanTimeCalls(rig.driver), ElementsAre("DriverSetScanTime(100)"));
}

TEST_F(ScanTime, AutoScanTimeWaitsForCalibrateFromLampsScans) {
  start();
  rig.platform.script(Answer::Type("10"));
  rig.form.CalibrateFromLamp1Click();
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.AutoScanTime1Click();

  EXPECT_EQ(
      rig.platform.messageTexts(),
      (std::vector<std::string>{"Calibrate from Lamp is averaging scans: wait for its result."}));
  EXPECT_EQ(rig.form.notice(), "");
}

}  // namespace
}  // namespace razezi::test
