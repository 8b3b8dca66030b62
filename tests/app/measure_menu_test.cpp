#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "acquisition/measuring.h"
#include "app/form.h"
#include "platform/utf8_path.h"
#include "test_rig.h"

namespace razezi::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

Scan Flat(float counts) {
  Scan scan;
  scan.fill(counts);
  return scan;
}

std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program started on the scripted instrument, its settings file in a
// folder of its own, where the dark and reference are kept too.
class MeasureMenu : public testing::Test {
protected:
  void SetUp() override {
    rig.driver.setInstrumentName("Virtual instrument");
    rig.writeSettings("[Cal]\r\nc4=7\r\n");
    rig.form.DoActivate();
    ASSERT_FALSE(rig.unit.DeviceClosed);
  }
  MeasurementState& state() { return *rig.unit.measurement; }
  std::filesystem::path folder() const { return rig.unit.settingsFile.parent_path(); }
  // Queues `scans` complete scans of `counts` and ticks until each is read.
  void scan(float counts, int scans = 1) {
    for (int i = 0; i < scans; ++i) rig.driver.queueScan(Flat(counts));
    rig.platform.runTicks(scans);
  }
  void averageScans(int scans) {
    rig.platform.script(Answer::Type(std::to_string(scans)));
    rig.form.AverageScans1Click();
  }
  void takeDark(float counts, int scans = 1) {
    rig.form.TakeDark1Click();
    scan(counts, scans);
  }
  void takeReference(float counts, int scans = 1) {
    rig.form.TakeReference1Click();
    scan(counts, scans);
  }
  std::vector<std::string> texts() const { return rig.platform.messageTexts(); }

  TestRig rig;
};

TEST_F(MeasureMenu, TakeDarkAveragesTheNextNScansShowingProgressAndKeepsItInItsFile) {
  averageScans(4);
  rig.form.TakeDark1Click();
  scan(100, 2);
  EXPECT_EQ(MeasurementStatusText(rig.unit), "Taking dark: 2 of 4 scans");
  EXPECT_FALSE(state().dark);
  scan(110, 2);

  ASSERT_TRUE(state().dark);
  EXPECT_EQ(state().dark->counts.scans, 4);
  EXPECT_EQ(state().dark->counts.mean[0], 105.0);
  EXPECT_EQ(state().dark->counts.max[0], 110.0F);
  EXPECT_EQ(state().dark->settings.scanTimeMs, 100);
  EXPECT_EQ(state().dark->settings.instrument, "virtual");
  EXPECT_TRUE(std::filesystem::exists(folder() / "dark.csv"));
  EXPECT_FALSE(std::filesystem::exists(folder() / "reference.csv"));
  EXPECT_EQ(MeasurementStatusText(rig.unit), "");
  EXPECT_EQ(rig.platform.boxes().size(), 1u) << "only the input box of N";
}

TEST_F(MeasureMenu, ATakeWithSaturatedPixelsIsRefusedInABoxSayingHowMany) {
  struct Case {
    int saturated;
    const char* box;
  } cases[] = {
      {1,
       "1 pixel of the reference is saturated: it is not kept. Shorten the scan time and "
       "take it again."},
      {37,
       "37 pixels of the reference are saturated: it is not kept. Shorten the scan time "
       "and take it again."},
  };
  for (const Case& c : cases) {
    Scan clipped = Flat(2000);
    for (int p = 0; p < c.saturated; ++p) clipped[500 + p] = 4095;
    rig.platform.script(Answer::Press(Button::Ok));
    rig.form.TakeReference1Click();
    rig.driver.queueScan(clipped);
    rig.platform.runTicks(1);

    EXPECT_EQ(texts().back(), c.box);
    EXPECT_FALSE(state().reference);
    EXPECT_FALSE(std::filesystem::exists(folder() / "reference.csv"));
  }
}

// Each mode needs what its formula needs; without it the window says so and
// stays in Counts.
TEST_F(MeasureMenu, AModeWithoutItsDarkOrReferenceIsRefusedAndCountsStays) {
  struct Case {
    void (TForm1::*choose)();
    bool dark, reference;
    const char* box;  // empty: accepted
    DisplayMode shown;
  } cases[] = {
      {&TForm1::DarkCorrected1Click, false, false,
       "Dark-corrected needs a dark: take one first with Measure > Take Dark.",
       DisplayMode::Counts},
      {&TForm1::DarkCorrected1Click, true, false, "", DisplayMode::DarkCorrected},
      {&TForm1::Transmittance1Click, true, false,
       "Transmittance / reflectance % needs a reference: take one first with Measure > Take "
       "Reference.",
       DisplayMode::Counts},
      {&TForm1::Absorbance1Click, false, false,
       "Absorbance needs a dark and a reference: take them first with Measure > Take Dark and "
       "Measure > Take Reference.",
       DisplayMode::Counts},
      {&TForm1::Absorbance1Click, false, true,
       "Absorbance needs a dark: take one first with Measure > Take Dark.", DisplayMode::Counts},
      {&TForm1::Absorbance1Click, true, true, "", DisplayMode::Absorbance},
      {&TForm1::Transmittance1Click, true, true, "", DisplayMode::Transmittance},
      {&TForm1::Counts1Click, false, false, "", DisplayMode::Counts},
  };
  for (const Case& c : cases) {
    rig.form.ClearDarkAndReference1Click();
    if (c.dark) takeDark(100);
    if (c.reference) takeReference(1100);
    const std::size_t boxesBefore = rig.platform.boxes().size();
    if (*c.box != '\0') rig.platform.script(Answer::Press(Button::Ok));
    (rig.form.*c.choose)();

    EXPECT_EQ(state().mode, c.shown) << c.box;
    if (*c.box != '\0') {
      EXPECT_EQ(texts().back(), c.box);
    } else {
      EXPECT_EQ(rig.platform.boxes().size(), boxesBefore);
    }
    EXPECT_EQ(rig.form.CountsShown(), c.shown == DisplayMode::Counts);
    EXPECT_EQ(rig.form.AbsorbanceShown(), c.shown == DisplayMode::Absorbance);
  }
}

TEST_F(MeasureMenu, AbsorbanceIsShownFromTheChainWithItsFlagsCountedInTheStatusLine) {
  takeDark(100);
  takeReference(1100);
  rig.form.Absorbance1Click();
  Scan sample = Flat(200);
  sample[10] = 4095;  // saturated
  sample[20] = 90;    // below the dark: no absorbance
  rig.driver.queueScan(sample);
  rig.platform.runTicks(1);

  const ProcessedSpectrum& shown = state().shown;
  EXPECT_EQ(shown.mode, DisplayMode::Absorbance);
  EXPECT_NEAR(shown.value[1000], 1.0, 1e-12);
  EXPECT_EQ(shown.flag[10], PixelFlag::Saturated);
  EXPECT_EQ(shown.flag[20], PixelFlag::SampleAtDark);
  EXPECT_EQ(MeasurementStatusText(rig.unit),
            "1 pixel saturated; 1 pixel with the sample at the dark");
}

TEST_F(MeasureMenu, TheDisplayAveragesBlocksOfNScansAndFileSaveKeepsTheSingleScan) {
  averageScans(3);
  scan(100);
  scan(200);
  EXPECT_FALSE(state().shownValid);
  scan(600);
  ASSERT_TRUE(state().shownValid);
  EXPECT_EQ(state().shownCounts.mean[5], 300.0);
  EXPECT_EQ(state().shownCounts.scans, 3);
  // The single scan is what File > Save writes and a series records.
  EXPECT_EQ((*rig.unit.Spectrum)[5], 600.0F);
  scan(0, 2);
  EXPECT_EQ(state().shownCounts.mean[5], 300.0) << "a block is shown until the next completes";
}

TEST_F(MeasureMenu, AverageScansAndSmoothingAskAgainOutsideTheirRanges) {
  struct Case {
    void (TForm1::*ask)();
    std::vector<const char*> answers;  // the last one is taken
    int MeasurementState::*setting;
    int expected;
  } cases[] = {
      {&TForm1::AverageScans1Click,
       {"0", "1001", "abc", "1000"},
       &MeasurementState::averaged,
       1000},
      {&TForm1::AverageScans1Click, {"1"}, &MeasurementState::averaged, 1},
      {&TForm1::Smoothing1Click, {"-1", "51", "50"}, &MeasurementState::smoothing, 50},
      {&TForm1::Smoothing1Click, {"0"}, &MeasurementState::smoothing, 0},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      rig.platform.script(Answer::Type(c.answers[i]));
      if (i + 1 < c.answers.size()) rig.platform.script(Answer::Press(Button::Ok));
    }
    (rig.form.*c.ask)();
    EXPECT_EQ(state().*c.setting, c.expected) << c.answers.back();
  }
}

TEST_F(MeasureMenu, ADarkOfAnotherScanTimeIsRefusedNamingBothTimes) {
  takeDark(100);
  rig.unit.ScanTimeMs = 50;
  rig.platform.script(Answer::Press(Button::Ok));
  rig.form.DarkCorrected1Click();

  EXPECT_EQ(texts().back(), "The dark was taken at 100 ms, the sample at 50 ms: take a new dark");
  EXPECT_EQ(state().mode, DisplayMode::Counts);
}

TEST_F(MeasureMenu, AScanTimeChangedUnderAModeFallsBackToCountsSayingWhy) {
  takeDark(100);
  rig.form.DarkCorrected1Click();
  scan(300);
  EXPECT_EQ(state().mode, DisplayMode::DarkCorrected);
  EXPECT_EQ(state().shown.value[7], 200.0);

  rig.unit.ScanTimeMs = 50;
  scan(300);
  EXPECT_EQ(state().mode, DisplayMode::Counts);
  EXPECT_EQ(state().shown.mode, DisplayMode::Counts);
  EXPECT_EQ(MeasurementStatusText(rig.unit),
            "The dark was taken at 100 ms, the sample at 50 ms: take a new dark; showing Counts");
  EXPECT_TRUE(rig.platform.boxes().empty());
}

TEST_F(MeasureMenu, ClearForgetsBothInMemoryAndOnDiskAndReturnsToCounts) {
  takeDark(100);
  takeReference(1100);
  rig.form.Transmittance1Click();
  ASSERT_TRUE(std::filesystem::exists(folder() / "reference.csv"));

  rig.form.ClearDarkAndReference1Click();
  EXPECT_FALSE(state().dark);
  EXPECT_FALSE(state().reference);
  EXPECT_EQ(state().mode, DisplayMode::Counts);
  EXPECT_FALSE(std::filesystem::exists(folder() / "dark.csv"));
  EXPECT_FALSE(std::filesystem::exists(folder() / "reference.csv"));
}

TEST_F(MeasureMenu, AxesAreKeptInTheSettingsFile) {
  rig.form.Axes1Click();
  EXPECT_TRUE(rig.form.AxesShown());
  EXPECT_THAT(Contents(rig.unit.settingsFile), HasSubstr("[Display]\r\nAxes=1\r\n"));
  rig.form.Axes1Click();
  EXPECT_FALSE(rig.form.AxesShown());
  EXPECT_THAT(Contents(rig.unit.settingsFile), HasSubstr("[Display]\r\nAxes=0\r\n"));
}

TEST_F(MeasureMenu, ExportWritesTheShownSpectrumByTheChosenExtension) {
  takeDark(100);
  takeReference(1100);
  rig.form.Absorbance1Click();
  scan(200);
  const std::filesystem::path csv = rig.dir.path() / "sample.csv";
  const std::filesystem::path jdx = rig.dir.path() / "sample.jdx";
  rig.platform.script(Answer::Save(csv.string()));
  rig.form.ExportSpectrum1Click();
  rig.platform.script(Answer::Save(jdx.string()));
  rig.form.ExportSpectrum1Click();

  const ShownBox& dialog = rig.platform.boxes().front();
  EXPECT_EQ(dialog.dialog.title, "Export Spectrum");
  EXPECT_TRUE(dialog.dialog.promptOverwrite);
  const std::string text = Contents(csv);
  EXPECT_THAT(text,
              HasSubstr("pixel,wavelength_nm,counts,max_counts,dark,reference,absorbance,flag"));
  EXPECT_THAT(text, HasSubstr("\n0,"));
  EXPECT_THAT(Contents(jdx), StartsWith("##TITLE="));
  EXPECT_THAT(Contents(jdx), HasSubstr("##YUNITS=ABSORBANCE"));
}

TEST_F(MeasureMenu, ExportOfAFileThatCannotBeWrittenIsShownAndTheProgramGoesOn) {
  scan(200);
  for (const std::string name : {"sample.txt", "no/such/folder/sample.csv"}) {
    rig.platform.script(Answer::Save(Utf8FromPath(rig.dir.path() / PathFromUtf8(name))));
    rig.platform.script(Answer::Press(Button::Ok));
    rig.form.ExportSpectrum1Click();
    EXPECT_EQ(rig.platform.boxes().back().type, BoxType::Error) << name;
  }
  EXPECT_EQ(rig.platform.closeRequests(), 0);
  EXPECT_FALSE(rig.unit.DeviceClosed);
}

// The dark and reference come back at the next start; a file that does not
// read is reported and not used.
TEST(MeasureMenuStart, StoredDarkAndReferenceAreLoadedAndABadOneIsReported) {
  TempDir dir;
  const std::filesystem::path settings = dir.path() / "RAZezi.ini";
  {
    TestRig first(settings);
    first.driver.setInstrumentName("Virtual instrument");
    first.form.DoActivate();
    first.form.TakeDark1Click();
    first.driver.queueScan(Flat(100));
    first.platform.runTicks(1);
    first.form.TakeReference1Click();
    first.driver.queueScan(Flat(1100));
    first.platform.runTicks(1);
    first.form.Exit1Click();
  }
  std::ofstream(dir.path() / "reference.csv", std::ios::binary) << "not a spectrum\n";

  TestRig second(settings);
  second.driver.setInstrumentName("Virtual instrument");
  second.platform.script(Answer::Press(Button::Ok));
  second.form.DoActivate();

  ASSERT_TRUE(second.unit.measurement->dark);
  EXPECT_EQ(second.unit.measurement->dark->counts.mean[3], 100.0);
  EXPECT_FALSE(second.unit.measurement->reference);
  ASSERT_EQ(second.platform.messageTexts().size(), 1u);
  EXPECT_THAT(second.platform.messageTexts()[0], HasSubstr("reference"));
  EXPECT_THAT(second.platform.messageTexts()[0], HasSubstr("is not used"));
}

}  // namespace
}  // namespace razezi::test
