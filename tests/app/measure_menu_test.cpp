/*
 * Exercises the Measure menu and the display chain on a scripted instrument. It covers taking a
 * dark and a reference by averaging scans, the modes that need them, scan-time changes that make
 * them stale, the averaging and smoothing inputs, axes, export, and reloading at the next start.
 * The MeasureMenu fixture starts the program with its settings file in a temporary folder, where
 * dark.csv and reference.csv are written too. Scans are queued on the driver and read one per
 * tick. Boxes are answered by Press, Type or Save answers scripted before the menu call that opens
 * them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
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

// A scan whose every pixel holds the same count.
Scan Flat(float counts) {
  Scan scan;
  scan.fill(counts);
  return scan;
}

std::string Contents(const std::filesystem::path& file) {
  // The binary read keeps \r\n, so the settings text can be matched byte for byte.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program started on the scripted instrument, its settings file in a
// folder of its own, where the dark and reference are kept too.
class MeasureMenu : public testing::Test {
protected:
  void SetUp() override {
    // With this name, the kept settings record the instrument as "virtual", as the dark test
    // checks.
    rig.driver.setInstrumentName("Virtual instrument");
    rig.writeSettings("[Cal]\r\nc4=7\r\n");
    rig.form.DoActivate();
    ASSERT_FALSE(rig.unit.DeviceClosed);
  }
  MeasurementState& state() { return *rig.unit.measurement; }
  std::filesystem::path folder() const { return rig.unit.settingsFile.parent_path(); }
  // Queues `scans` complete scans of `counts` and ticks until each is read.
  void scan(float counts, int scans = 1) {
    // One tick per queued scan. The "2 of 4" progress in the dark test relies on each tick reading
    // exactly one scan.
    for (int i = 0; i < scans; ++i) rig.driver.queueScan(Flat(counts));
    rig.platform.runTicks(scans);
  }
  void averageScans(int scans) {
    // The number typed becomes N both for the next take and for the display's block.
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
  // With N of 4, two scans of 100 and two of 110 give a mean of 105 and a max of 110 per pixel.
  // Halfway, the progress reads 2 of 4 and no dark is kept yet.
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
  // Only the dark's file is written; the reference file stays absent.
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
    // Pixels from 500 onward are set to 4095, the count these tests use for saturation. One pixel
    // and 37 pixels check the singular and plural wording of the box.
    for (int p = 0; p < c.saturated; ++p) clipped[500 + p] = 4095;
    rig.platform.script(Answer::Press(Button::Ok));
    rig.form.TakeReference1Click();
    rig.driver.queueScan(clipped);
    rig.platform.runTicks(1);

    EXPECT_EQ(texts().back(), c.box);
    // A refused take keeps neither the reference in memory nor its file.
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
    // Each case starts with no dark and no reference, then takes only what it names: a dark of 100
    // counts, a reference of 1100.
    rig.form.ClearDarkAndReference1Click();
    if (c.dark) takeDark(100);
    if (c.reference) takeReference(1100);
    const std::size_t boxesBefore = rig.platform.boxes().size();
    // An OK press is scripted only when a refusal box is expected. For an accepted mode the number
    // of boxes must not change.
    if (*c.box != '\0') rig.platform.script(Answer::Press(Button::Ok));
    (rig.form.*c.choose)();

    EXPECT_EQ(state().mode, c.shown) << c.box;
    if (*c.box != '\0') {
      EXPECT_EQ(texts().back(), c.box);
    } else {
      EXPECT_EQ(rig.platform.boxes().size(), boxesBefore);
    }
    // The menu check marks follow the mode shown, whether the choice was refused or not.
    EXPECT_EQ(rig.form.CountsShown(), c.shown == DisplayMode::Counts);
    EXPECT_EQ(rig.form.AbsorbanceShown(), c.shown == DisplayMode::Absorbance);
  }
}

TEST_F(MeasureMenu, AbsorbanceIsShownFromTheChainWithItsFlagsCountedInTheStatusLine) {
  // Dark 100, reference 1100 and a flat sample of 200 give a transmittance of (200-100)/(1100-100)
  // = 0.1, so the absorbance at pixel 1000 is 1.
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
  // The status line counts each flag, with the singular wording for one pixel.
  EXPECT_EQ(MeasurementStatusText(rig.unit),
            "1 pixel saturated; 1 pixel with the sample at the dark");
}

TEST_F(MeasureMenu, TheDisplayAveragesBlocksOfNScansAndFileSaveKeepsTheSingleScan) {
  // With N of 3, nothing is shown until the third scan. The block is then the mean of 100, 200 and
  // 600, which is 300.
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
  // Two more scans only begin the next block, so the 300 stays shown.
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
  // Every answer but the last is followed by an OK press for the box that refuses it. The
  // boundaries show that averaging takes 1 to 1000 and smoothing 0 to 50.
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      rig.platform.script(Answer::Type(c.answers[i]));
      if (i + 1 < c.answers.size()) rig.platform.script(Answer::Press(Button::Ok));
    }
    (rig.form.*c.ask)();
    // The member pointer picks which setting the case checks.
    EXPECT_EQ(state().*c.setting, c.expected) << c.answers.back();
  }
}

TEST_F(MeasureMenu, ADarkOfAnotherScanTimeIsRefusedNamingBothTimes) {
  takeDark(100);
  // Setting ScanTimeMs directly, not through the menu, makes the dark stale with no fallback
  // message. The refusal comes only when the mode is chosen.
  rig.unit.ScanTimeMs = 50;
  rig.platform.script(Answer::Press(Button::Ok));
  rig.form.DarkCorrected1Click();

  EXPECT_EQ(texts().back(), "The dark was taken at 100 ms, the sample at 50 ms: take a new dark");
  EXPECT_EQ(state().mode, DisplayMode::Counts);
}

TEST_F(MeasureMenu, AScanTimeChangedUnderAModeFallsBackToCountsSayingWhy) {
  // With a dark of 100, a sample of 300 shows 200 while the scan times match.
  takeDark(100);
  rig.form.DarkCorrected1Click();
  scan(300);
  EXPECT_EQ(state().mode, DisplayMode::DarkCorrected);
  EXPECT_EQ(state().shown.value[7], 200.0);

  // After a direct change, the next scan falls back to Counts and gives the reason on the status
  // line, not in a box.
  rig.unit.ScanTimeMs = 50;
  scan(300);
  EXPECT_EQ(state().mode, DisplayMode::Counts);
  EXPECT_EQ(state().shown.mode, DisplayMode::Counts);
  EXPECT_EQ(MeasurementStatusText(rig.unit), "Showing Counts: the dark was taken at 100 ms");
  EXPECT_TRUE(rig.platform.boxes().empty());
}

// Setup > Scan Time under a mode: the window falls back to Counts at once,
// and the status line names every part that no longer serves, briefly and
// with what is shown first, since a window cuts the line at its width.
TEST_F(MeasureMenu, AScanTimeChangeUnderAModeNamesEveryStalePartOnTheStatusLine) {
  struct Case {
    void (TForm1::*choose)();
    const char* status;
    const char* box;  // choosing the mode again
  } cases[] = {
      {&TForm1::Absorbance1Click, "Showing Counts: the dark and reference were taken at 100 ms",
       "The dark and reference were taken at 100 ms, the sample at 400 ms: take a new dark and "
       "reference"},
      {&TForm1::Transmittance1Click, "Showing Counts: the dark and reference were taken at 100 ms",
       "The dark and reference were taken at 100 ms, the sample at 400 ms: take a new dark and "
       "reference"},
      {&TForm1::DarkCorrected1Click, "Showing Counts: the dark was taken at 100 ms",
       "The dark was taken at 100 ms, the sample at 400 ms: take a new dark"},
  };
  takeDark(100);
  takeReference(1100);
  for (const Case& c : cases) {
    // Each case first sets the scan time back to 100 ms, so the dark and reference match again and
    // the mode is accepted. One scan confirms it.
    rig.platform.script(Answer::Type("100"));
    rig.form.ScanTime1Click();
    (rig.form.*c.choose)();
    scan(300);
    ASSERT_NE(state().mode, DisplayMode::Counts) << c.status;

    // The change to 400 ms falls back to Counts at once, before any scan, and the notice shows the
    // new time.
    rig.platform.script(Answer::Type("400"));
    rig.form.ScanTime1Click();
    EXPECT_EQ(state().mode, DisplayMode::Counts) << c.status;
    EXPECT_EQ(MeasurementStatusText(rig.unit), c.status);
    EXPECT_EQ(rig.form.notice(), "Scan time 400 ms");

    // Choosing the mode again is refused in a box that names the stale times.
    rig.platform.script(Answer::Press(Button::Ok));
    (rig.form.*c.choose)();
    EXPECT_EQ(texts().back(), c.box);
    EXPECT_EQ(state().mode, DisplayMode::Counts);
  }
}

TEST_F(MeasureMenu, AModeWhoseDarkAndReferenceAreBothStaleIsRefusedNamingBoth) {
  struct Case {
    int darkMs, referenceMs;
    const char* box;
  } cases[] = {
      {100, 100,
       "The dark and reference were taken at 100 ms, the sample at 400 ms: take a new dark and "
       "reference"},
      {100, 50,
       "The dark was taken at 100 ms and the reference at 50 ms, the sample at 400 ms: take a "
       "new dark and reference"},
      {400, 100, "The reference was taken at 100 ms, the sample at 400 ms: take a new reference"},
      {100, 400, "The dark was taken at 100 ms, the sample at 400 ms: take a new dark"},
  };
  for (const Case& c : cases) {
    // The dark and reference are taken at the case's times and the sample is set to 400 ms, so
    // only a part taken at 400 is fresh: {400, 100} names only the reference.
    rig.unit.ScanTimeMs = c.darkMs;
    takeDark(100);
    rig.unit.ScanTimeMs = c.referenceMs;
    takeReference(1100);
    rig.unit.ScanTimeMs = 400;
    rig.platform.script(Answer::Press(Button::Ok));
    rig.form.Absorbance1Click();

    // In {100, 50} the two stale times differ, so the box names each one separately.
    EXPECT_EQ(texts().back(), c.box);
    EXPECT_EQ(state().mode, DisplayMode::Counts);
  }
}

// Whatever sets the scan time while a dark is taken starts the take again,
// at the N it began with, and says so; the complete scan that may straddle
// the change is left out, so that the dark is kept at the level its scan
// time gives.
TEST_F(MeasureMenu, ATakeStartsAgainAtEveryScanTimeSentAndLeavesTheStraddlingScanOut) {
  struct Case {
    const char* name;
    std::function<void(TestRig&)> change;
    int scanTimeMs;
  } cases[] = {
      {"Scan Time...",
       [](TestRig& r) {
         r.platform.script(Answer::Type("400"));
         r.form.ScanTime1Click();
       },
       400},
      // The driver's timeout, retried: the scan time is set again and a new
      // exposure begins.
      {"Retry after a timeout",
       [](TestRig& r) {
         r.driver.queueStatus(2);
         r.platform.script(Answer::Press(Button::Retry));
         r.platform.tick();
       },
       100},
  };
  // Each case sets 100 ms through the menu, takes a dark with N of 3, reads two scans of 50, then
  // raises N to 5. After the change the take restarts at 0 of 3 and the 75-count scan is left out.
  // Three scans of 100 then give a dark of mean 100 from 3 scans.
  for (const Case& c : cases) {
    rig.platform.script(Answer::Type("100"));
    rig.form.ScanTime1Click();
    averageScans(3);
    rig.form.TakeDark1Click();
    scan(50, 2);
    averageScans(5);  // the take keeps the N it began with

    c.change(rig);
    EXPECT_EQ(MeasurementStatusText(rig.unit),
              "Taking dark again at " + std::to_string(c.scanTimeMs) + " ms: 0 of 3 scans")
        << c.name;
    scan(75);  // exposed across the change
    EXPECT_EQ(MeasurementStatusText(rig.unit),
              "Taking dark again at " + std::to_string(c.scanTimeMs) + " ms: 0 of 3 scans")
        << c.name;
    scan(100, 3);

    ASSERT_TRUE(state().dark) << c.name;
    EXPECT_EQ(state().dark->settings.scanTimeMs, c.scanTimeMs) << c.name;
    EXPECT_EQ(state().dark->counts.scans, 3) << c.name;
    EXPECT_EQ(state().dark->counts.mean[9], 100.0) << c.name;
    EXPECT_EQ(MeasurementStatusText(rig.unit), "") << c.name;
    // Clearing and setting N back to 1 gives the next case a fresh start.
    rig.form.ClearDarkAndReference1Click();
    averageScans(1);
  }
}

// The display's block of N starts again too: no block shown mixes scans of
// two exposures, nor the one exposed across the change.
TEST_F(MeasureMenu, TheDisplayedBlockStartsAgainWhenTheScanTimeChanges) {
  // Two scans of 100, then a change to 400 ms. The block restarts and the 250-count scan is left
  // out, so a block of 400 needs three scans of 400.
  averageScans(3);
  scan(100, 2);
  rig.platform.script(Answer::Type("400"));
  rig.form.ScanTime1Click();
  scan(250);  // exposed across the change
  scan(400, 2);
  EXPECT_FALSE(state().shownValid) << "a block of the scans before the change was shown";
  scan(400);
  ASSERT_TRUE(state().shownValid);
  EXPECT_EQ(state().shownCounts.mean[5], 400.0);
  EXPECT_EQ(state().shownCounts.max[5], 400.0F);
}

TEST_F(MeasureMenu, ClearForgetsBothInMemoryAndOnDiskAndReturnsToCounts) {
  takeDark(100);
  takeReference(1100);
  rig.form.Transmittance1Click();
  ASSERT_TRUE(std::filesystem::exists(folder() / "reference.csv"));

  // Clear removes both files as well as the parts in memory, and it returns the mode to Counts.
  rig.form.ClearDarkAndReference1Click();
  EXPECT_FALSE(state().dark);
  EXPECT_FALSE(state().reference);
  EXPECT_EQ(state().mode, DisplayMode::Counts);
  EXPECT_FALSE(std::filesystem::exists(folder() / "dark.csv"));
  EXPECT_FALSE(std::filesystem::exists(folder() / "reference.csv"));
}

TEST_F(MeasureMenu, AxesAreKeptInTheSettingsFile) {
  // Each toggle rewrites the settings file at once, with \r\n line ends.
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
  // The extension of the chosen name picks the format. .csv gets a header row and a row that
  // starts with pixel 0. .jdx starts with ##TITLE= and records absorbance units.
  const std::filesystem::path csv = rig.dir.path() / "sample.csv";
  const std::filesystem::path jdx = rig.dir.path() / "sample.jdx";
  rig.platform.script(Answer::Save(csv.string()));
  rig.form.ExportSpectrum1Click();
  rig.platform.script(Answer::Save(jdx.string()));
  rig.form.ExportSpectrum1Click();

  // The first box recorded is the first save dialog, which asks before overwriting.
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
  // A folder that does not exist makes the write fail. The error is shown in a box, and the device
  // stays open with no close request.
  const std::string name = "no/such/folder/sample.csv";
  rig.platform.script(Answer::Save(Utf8FromPath(rig.dir.path() / PathFromUtf8(name))));
  rig.platform.script(Answer::Press(Button::Ok));
  rig.form.ExportSpectrum1Click();
  EXPECT_EQ(rig.platform.boxes().back().type, BoxType::Error) << name;
  EXPECT_EQ(rig.platform.closeRequests(), 0);
  EXPECT_FALSE(rig.unit.DeviceClosed);
}

// A name the files cannot take is told in a box and the dialog comes back
// with it, as a mistyped number's box does; the next answer decides.
TEST_F(MeasureMenu, ExportOfAnotherExtensionAsksAgainWithTheNameTyped) {
  scan(200);
  const std::string typed = Utf8FromPath(rig.dir.path() / PathFromUtf8("Probe \u00e9.txt"));
  const std::string mended = Utf8FromPath(rig.dir.path() / "sample.csv");
  const struct {
    const char* then;
    Answer answer;
    bool written;
  } cases[] = {
      {"a .csv name", Answer::Save(mended), true},
      {"Cancel", Answer::CancelSave(), false},
  };
  for (const auto& c : cases) {
    // mended is removed first, so the Cancel case can show that nothing was written.
    std::filesystem::remove(PathFromUtf8(mended));
    const std::size_t before = rig.platform.boxes().size();
    // The save dialog gets the .txt name, OK closes the refusal box, and the case's answer goes to
    // the dialog that comes back.
    rig.platform.script(Answer::Save(typed));
    rig.platform.script(Answer::Press(Button::Ok));
    rig.platform.script(c.answer);

    rig.form.ExportSpectrum1Click();

    const std::vector<ShownBox> boxes(rig.platform.boxes().begin() + before,
                                      rig.platform.boxes().end());
    // Three boxes per case: the dialog, the refusal naming the typed name, and the dialog again,
    // filled in with that name.
    ASSERT_EQ(boxes.size(), 3u) << c.then;
    EXPECT_EQ(boxes[1].kind, BoxKind::Message) << c.then;
    EXPECT_EQ(boxes[1].type, BoxType::Error) << c.then;
    EXPECT_EQ(boxes[1].text, typed + ": a spectrum file is .csv or .jdx.") << c.then;
    EXPECT_EQ(boxes[2].kind, BoxKind::SaveFile) << c.then;
    EXPECT_EQ(boxes[2].dialog.title, "Export Spectrum") << c.then;
    EXPECT_EQ(boxes[2].dialog.initialName, typed) << c.then;
    EXPECT_EQ(std::filesystem::exists(PathFromUtf8(mended)), c.written) << c.then;
    // The .txt name is never written, whatever the second answer.
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(typed))) << c.then;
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
    // The first program takes a dark of 100 and a reference of 1100, then exits, leaving both
    // files beside the settings.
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
  // The reference file is then overwritten with text that does not read as a spectrum.
  std::ofstream(dir.path() / "reference.csv", std::ios::binary) << "not a spectrum\n";

  TestRig second(settings);
  second.driver.setInstrumentName("Virtual instrument");
  // One OK press answers the box reporting the bad reference. The dark still loads, with its mean
  // of 100.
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
