#include "datafiles/episodic_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../calibration/file_fixtures.h"
#include "datafiles/episodic_format.h"
#include "test_rig.h"

namespace razezi::test {
namespace {

using episodic::RecordBytes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr const char* ReadyText =
    "Click on dark light bulb to STOP...\r\r  Episodic channels opened.\rReady to start...";
constexpr const char* CountCaption = "Select number of Episodes (1=Continuous)";
constexpr const char* PromptQuestion = "Enable operator prompt before each capture ?";
constexpr const char* SuppressQuestion = "Suppress graph display ?";

Scan Filled(float value) {
  Scan scan{};
  for (int i = 0; i < PixelCount; ++i) scan[static_cast<std::size_t>(i)] = value + i;
  return scan;
}

// The program started on the scripted instrument, with a clean journal.
struct CaptureRig : TestRig {
  CaptureRig() {
    form.DoActivate();
    journal.entries.clear();
  }

  std::string file(const char* name) const { return (dir / name).string(); }

  // One pass of the three questions with these answers.
  void answer(const char* count, const char* minutes, const char* ms) {
    platform.script(Answer::Type(count));
    platform.script(Answer::Type(minutes));
    platform.script(Answer::Type(ms));
  }

  // A confirmed Start EP with a delay of 10 ms, which asks nothing more.
  void start(const char* count, const std::string& chosen, const char* ms = "10") {
    answer(count, "0", ms);
    platform.script(Answer::Save(chosen));
    platform.script(Answer::Press(Button::Yes));
    form.SaveEP1Click();
    ASSERT_TRUE(unit.EpisodicActive);
  }

  // The operator's OK to the next information or error box.
  void ok() { platform.script(Answer::Press(Button::Ok)); }

  // A tick that finds a complete scan.
  void scan(float value) {
    driver.queueScan(Filled(value));
    platform.tick();
  }

  std::string bytes(const std::string& path) const { return ReadBytes(path).value_or("missing"); }

  Scan record(const std::string& path, std::size_t k) const {
    const std::string content = bytes(path);
    Scan r{};
    if (content.size() >= (k + 1) * RecordBytes) {
      episodic::DecodeRecord(reinterpret_cast<const std::byte*>(content.data()) + k * RecordBytes,
                             r);
    } else {
      ADD_FAILURE() << "no record " << k << " in " << path;
    }
    return r;
  }

  long beeps() const {
    return std::count(journal.entries.begin(), journal.entries.end(), "beep()");
  }

  std::vector<std::string> inputCaptions() const {
    std::vector<std::string> captions;
    for (const ShownBox& box : platform.boxes()) {
      if (box.kind == BoxKind::Input) captions.push_back(box.caption);
    }
    return captions;
  }
};

TEST(EpisodicCapture, ATwoEpisodeSeriesWritesTheHeaderAndOneDataRecord) {
  CaptureRig rig;
  const std::string path = rig.file("run.EP1");
  rig.start("2", path);
  EXPECT_EQ(rig.unit.platform.timer().interval(), 100);
  // The header is written at noon: the tick moves the clock on by 100 ms.
  rig.platform.clock.set(VirtualClock::At(2024, 1, 1, 12) - 100 / VirtualClock::MsPerDay);

  rig.scan(1000.0F);
  EXPECT_EQ(rig.unit.EpisodeCounter, 1u);
  EXPECT_EQ(rig.bytes(path).size(), RecordBytes);
  rig.ok();
  rig.scan(2000.0F);

  EXPECT_EQ(rig.bytes(path).size(), 16408u);
  const Scan header = rig.record(path, 0);
  const float slots[] = {0.0F, 2.0F, 0.0F, 1.0F, 10.0F, 45292.5F, 0.34536F, 0.000032F, 337.6F};
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(header[i], slots[i]) << "slot " << i;
  EXPECT_EQ(header[9], 1009.0F);
  EXPECT_EQ(header[2050], 3050.0F);

  const Scan data = rig.record(path, 1);
  // A tick of 100 ms and the delay's wait of another 100 ms lie between them.
  EXPECT_EQ(data[0], 200.0F);
  EXPECT_EQ(data[1], 2001.0F);
  EXPECT_EQ(data[2050], 4050.0F);

  EXPECT_THAT(rig.platform.messageTexts(), ElementsAre(ReadyText, "Episode completed."));
  EXPECT_EQ(rig.platform.boxes().back().type, BoxType::Information);
  EXPECT_EQ(rig.beeps(), 1);
  EXPECT_FALSE(rig.unit.EpisodicActive);
  EXPECT_FALSE(rig.unit.EpisodeFiles[1].isOpen());
  EXPECT_EQ(rig.unit.platform.timer().interval(), 250);
  rig.scan(3000.0F);
  EXPECT_EQ(rig.bytes(path).size(), 16408u);
}

TEST(EpisodicCapture, TheSaveDialogIsSetUpForRecordFilesAndRemembersTheLastName) {
  CaptureRig rig;
  rig.start("2", rig.file("first.EP1"));
  rig.ok();
  rig.scan(1);
  rig.scan(2);
  rig.answer("2", "0", "10");
  rig.platform.script(Answer::CancelSave());
  rig.form.SaveEP1Click();

  const FileDialogOptions& dialog = rig.platform.boxes().back().dialog;
  EXPECT_EQ(dialog.title, "Save Episodic spectra to file...");
  EXPECT_EQ(dialog.defaultExtension, "EP");
  EXPECT_EQ(dialog.filterDescription, "Varonel Episodic spectra (*.EP*)");
  EXPECT_EQ(dialog.filterPattern, "*.EP*");
  EXPECT_TRUE(dialog.promptOverwrite);
  EXPECT_FALSE(dialog.keepCurrentFolder);
  EXPECT_FALSE(dialog.existingFilesOnly);
  EXPECT_EQ(dialog.initialName, rig.file("first.EP1"));
}

TEST(EpisodicCapture, TheDelayDecidesWhichQuestionsFollow) {
  const struct {
    const char* minutes;
    const char* ms;
    std::uint32_t delay;
    std::vector<std::string> questions;
  } cases[] = {
      {"0", "0", 0, {PromptQuestion, SuppressQuestion}},
      {"0", "1", 1, {SuppressQuestion}},
      {"0", "9", 9, {SuppressQuestion}},
      {"0", "10", 10, {}},
      {"2", "500", 120'500, {}},
      {"$10", "0x10", 960'016, {}},
  };
  for (const auto& c : cases) {
    CaptureRig rig;
    rig.answer("3", c.minutes, c.ms);
    for (std::size_t i = 0; i < c.questions.size(); ++i) {
      rig.platform.script(Answer::Press(Button::No));
    }
    rig.platform.script(Answer::CancelSave());
    rig.form.SaveEP1Click();

    EXPECT_EQ(rig.unit.EpisodeDelayMs, c.delay) << c.minutes << " " << c.ms;
    EXPECT_THAT(rig.platform.messageTexts(), ElementsAreArray(c.questions))
        << c.minutes << " " << c.ms;
    EXPECT_EQ(rig.unit.EpisodeTotal, 3u);
  }
}

TEST(EpisodicCapture, AnUnusableAnswerBeepsAndAsksEveryQuestionAgain) {
  const std::vector<std::vector<const char*>> badPasses = {
      {"x"},           {""},          {"2", "a"},       {"2", "0", "1.5"},
      {"-3"},          {"2", "-1"},   {"2", "0", "-5"}, {"2", "71583", "0"},
      {"2", "0", " "}, {"2147483648"}};
  for (const auto& pass : badPasses) {
    CaptureRig rig;
    for (const char* text : pass) rig.platform.script(Answer::Type(text));
    rig.platform.script(Answer::Type("0"));
    rig.form.SaveEP1Click();

    const std::string first = pass.front();
    EXPECT_EQ(rig.beeps(), 1) << first;
    std::vector<std::string> captions = rig.inputCaptions();
    EXPECT_EQ(captions.front(), CountCaption);
    EXPECT_EQ(captions.back(), CountCaption) << first;
    EXPECT_EQ(captions.size(), pass.size() + 1) << first;
    EXPECT_EQ(rig.unit.EpisodeTotal, 0u);
    EXPECT_FALSE(rig.unit.EpisodicActive);
  }
}

TEST(EpisodicCapture, CancelEndsTheCommandWithTheTraceDrawn) {
  {
    CaptureRig rig;
    rig.unit.GraphSuppressed = true;
    rig.platform.script(Answer::CancelInput());
    rig.form.SaveEP1Click();
    EXPECT_EQ(rig.platform.boxes().size(), 1u);
    EXPECT_EQ(rig.platform.boxes()[0].prompt, "0");
    EXPECT_EQ(rig.platform.boxes()[0].text, "0");
    EXPECT_FALSE(rig.unit.GraphSuppressed);
    EXPECT_EQ(rig.unit.EpisodeTotal, 0u);
  }
  {
    CaptureRig rig;
    rig.answer("2", "0", "0");
    rig.platform.script(Answer::Press(Button::No));
    rig.platform.script(Answer::Press(Button::Yes));  // suppress the graph
    rig.platform.script(Answer::CancelSave());
    rig.form.SaveEP1Click();
    EXPECT_FALSE(rig.unit.GraphSuppressed);
    EXPECT_FALSE(rig.unit.EpisodicActive);
    EXPECT_FALSE(rig.unit.EpisodeFiles[1].isOpen());
  }
}

TEST(EpisodicCapture, DecliningTheLastBoxDeletesTheFileItCreated) {
  CaptureRig rig;
  const std::string path = rig.file("run.EP1");
  rig.answer("2", "0", "10");
  rig.platform.script(Answer::Save(path));
  rig.platform.script(Answer::Press(Button::Cancel).during([&] {
    EXPECT_TRUE(std::filesystem::exists(path)) << "created before the last question";
  }));
  rig.form.SaveEP1Click();

  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(rig.unit.EpisodicActive);
  EXPECT_FALSE(rig.unit.ScanBusy);
}

TEST(EpisodicCapture, TheChosenNameLosesAFinalDigitAndAnExistingFileIsReplaced) {
  CaptureRig rig;
  WriteBytes(rig.file("run.EP1"), "an older series");
  rig.start("2", rig.file("run.EP3"));
  EXPECT_EQ(rig.bytes(rig.file("run.EP1")), "");
  EXPECT_FALSE(std::filesystem::exists(rig.file("run.EP3")));
}

TEST(EpisodicCapture, AContinuousSeriesStoppedAfterItsHeaderEndsWithOneMoreRecord) {
  CaptureRig rig;
  const std::string path = rig.file("cont.EP1");
  rig.start("1", path);
  EXPECT_EQ(rig.unit.EpisodeTotal, episodic::ContinuousEpisodes);
  rig.scan(1);
  rig.scan(2);
  rig.form.StopEP1Click();
  rig.ok();
  rig.scan(3);
  rig.scan(4);

  EXPECT_EQ(rig.bytes(path).size(), 3 * RecordBytes);
  EXPECT_EQ(rig.record(path, 0)[1], 100'000'000.0F);
  EXPECT_THAT(rig.platform.messageTexts(), ElementsAre(ReadyText, "Episode completed."));
}

TEST(EpisodicCapture, StopDuringADelayLetsItRunOutThenWritesExactlyOneMoreRecord) {
  CaptureRig rig;
  const std::string path = rig.file("slow.EP1");
  rig.answer("5", "1", "0");
  rig.platform.script(Answer::Save(path));
  rig.platform.script(Answer::Press(Button::Yes));
  rig.form.SaveEP1Click();
  rig.scan(1);
  ASSERT_TRUE(rig.unit.DelayPending);
  rig.platform.runTicks(10);
  rig.form.StopEP1Click();
  EXPECT_TRUE(rig.stopEvent().isSet());
  rig.driver.queueScan(Filled(2));
  rig.driver.queueScan(Filled(3));
  rig.platform.runTicks(589);  // the minute, in steps of the scan time
  EXPECT_EQ(rig.bytes(path).size(), RecordBytes);
  rig.ok();
  rig.platform.runTicks(1);

  EXPECT_EQ(rig.bytes(path).size(), 2 * RecordBytes);
  EXPECT_EQ(rig.record(path, 1)[1], 3.0F);
  EXPECT_THAT(rig.platform.messageTexts(), ElementsAre(ReadyText, "Episode completed."));
  rig.platform.runTicks(3);
  EXPECT_EQ(rig.bytes(path).size(), 2 * RecordBytes);
}

TEST(EpisodicCapture, StopBeforeTheFirstRecordStillWritesAHeaderRecord) {
  CaptureRig rig;
  const std::string path = rig.file("short.EP1");
  rig.start("5", path);
  rig.form.StopEP1Click();
  rig.ok();
  rig.scan(7);

  EXPECT_EQ(rig.bytes(path).size(), RecordBytes);
  const Scan header = rig.record(path, 0);
  EXPECT_EQ(header[0], 0.0F);
  EXPECT_EQ(header[1], 5.0F);
  EXPECT_EQ(header[3], 1.0F);
  EXPECT_FALSE(rig.unit.EpisodicActive);
}

TEST(EpisodicCapture, StartWhileASeriesRunsEndsItKeepingItsRecords) {
  CaptureRig rig;
  const std::string first = rig.file("first.EP1");
  rig.start("5", first);
  rig.scan(1);
  rig.scan(2);
  ASSERT_TRUE(rig.unit.DelayPending);

  rig.platform.script(Answer::Type("0"));
  rig.form.SaveEP1Click();

  EXPECT_FALSE(rig.unit.EpisodicActive);
  EXPECT_FALSE(rig.unit.EpisodeFiles[1].isOpen());
  EXPECT_FALSE(rig.unit.ScanBusy) << "the abandoned delay must not keep the cycle paused";
  rig.scan(3);
  EXPECT_EQ(rig.bytes(first).size(), 2 * RecordBytes);
  EXPECT_EQ(rig.unit.Spectrum->at(0), 3.0F);
}

TEST(EpisodicCapture, AWriteCutShortLeavesWholeRecordsAndStallsTheSeriesUntilStop) {
  const struct {
    const char* name;
    rlim_t limit;
    std::size_t kept;  // whole records before the failing write
  } cases[] = {
      {"on a record boundary", 2 * RecordBytes, 2},
      {"one byte into a record", 2 * RecordBytes + 1, 2},
      {"in the middle of a record", 2 * RecordBytes + RecordBytes / 2, 2},
      {"in the header record", 4000, 0},
  };
  for (const auto& c : cases) {
    CaptureRig rig;
    const std::string path = rig.file("full.EP1");
    rig.start("5", path);
    rig.ok();
    {
      FileSizeLimit limit(c.limit);
      for (int i = 0; i < 5; ++i) rig.scan(static_cast<float>(i));
    }
    EXPECT_EQ(rig.bytes(path).size(), c.kept * RecordBytes) << c.name;
    EXPECT_THAT(rig.platform.messageTexts(),
                ElementsAre(ReadyText, "Episodic file save problem..."))
        << c.name;
    EXPECT_EQ(rig.unit.EpisodeCounter, c.kept + 1) << "failed writes count too";
    EXPECT_TRUE(rig.unit.EpisodicActive);
    EXPECT_FALSE(rig.unit.ScanBusy);

    rig.form.StopEP1Click();
    rig.ok();
    rig.scan(100);

    EXPECT_EQ(rig.bytes(path).size(), (c.kept + 1) * RecordBytes) << c.name;
    const Scan last = rig.record(path, c.kept);
    // The first record that reaches the file is the header, whatever failed.
    EXPECT_EQ(last[3], c.kept == 0 ? 1.0F : 103.0F) << c.name;
    EXPECT_EQ(rig.platform.messageTexts().back(), "Episode completed.") << c.name;
  }
}

// Someone away from the screen when the disk fills hears of it: the beep
// comes right before the box.
TEST(EpisodicCapture, AFailedWriteBeepsRightBeforeItsBox) {
  CaptureRig rig;
  const std::string path = rig.file("full.EP1");
  rig.start("5", path);
  rig.ok();
  {
    FileSizeLimit limit(RecordBytes + 1);
    for (int i = 0; i < 5; ++i) rig.scan(static_cast<float>(i));
  }

  const auto& journal = rig.journal.entries;
  const auto box = std::find_if(journal.begin(), journal.end(), [](const std::string& entry) {
    return entry.starts_with("messageBox(Error, \"Episodic file save problem...");
  });
  ASSERT_NE(box, journal.end());
  ASSERT_NE(box, journal.begin());
  EXPECT_EQ(*(box - 1), "beep()");
  EXPECT_EQ(rig.beeps(), 1);
}

// The counter stands ten characters in from the right edge of the plot and
// two lines down, where the operator looks for it: each digit a character
// box in the text colour on the brush's ground.
TEST(EpisodicCapture, TheEpisodeCounterIsDrawnAtItsPlace) {
  CaptureRig rig;
  rig.start("20", rig.file("count.EP1"));
  Scan falling{};  // the trace runs low at the right, clear of the counter
  for (int i = 0; i < PixelCount; ++i) falling[static_cast<std::size_t>(i)] = 3000.0F - i;
  for (int tick = 0; tick < 200 && rig.unit.EpisodeCounter < 12; ++tick) {
    rig.driver.queueScan(falling);
    rig.platform.tick();
  }
  ASSERT_EQ(rig.unit.EpisodeCounter, 12u);

  const RasterSurface& surface = rig.platform.raster();
  const int left = surface.clientWidth() - 10 * 6;  // "H" is 6 pixels wide
  const int top = 2 * 13;                           // and 13 high
  for (int y = top - 1; y <= top + 13; ++y) {
    for (int x = left - 1; x <= left + 12; ++x) {
      const bool inDigit = y >= top && y < top + 13 &&
                           ((x >= left && x <= left + 4) || (x >= left + 6 && x <= left + 10));
      EXPECT_EQ(surface.pixel(x, y) == TextColor, inDigit) << "pixel " << x << ", " << y;
    }
  }
}

TEST(EpisodicCapture, WithTheOperatorPromptEachCaptureWaitsForArming) {
  CaptureRig rig;
  const std::string path = rig.file("armed.EP1");
  rig.answer("3", "0", "0");
  rig.platform.script(Answer::Press(Button::Yes));  // the operator prompt
  rig.platform.script(Answer::Save(path));
  rig.platform.script(Answer::Press(Button::Yes));
  rig.form.SaveEP1Click();
  EXPECT_THAT(rig.platform.messageTexts(), ElementsAre(PromptQuestion, ReadyText));

  EXPECT_TRUE(AwaitingArming(rig.unit));
  rig.scan(1);
  EXPECT_EQ(rig.bytes(path).size(), 0u);
  rig.form.ArmCapture1Click();
  EXPECT_FALSE(AwaitingArming(rig.unit));
  rig.scan(2);
  rig.scan(3);
  EXPECT_EQ(rig.bytes(path).size(), RecordBytes);
  EXPECT_TRUE(AwaitingArming(rig.unit));

  // Stop makes the next armed capture the last.
  rig.form.StopEP1Click();
  rig.form.ArmCapture1Click();
  rig.ok();
  rig.scan(4);
  EXPECT_EQ(rig.bytes(path).size(), 2 * RecordBytes);
  EXPECT_FALSE(rig.unit.EpisodicActive);
  EXPECT_FALSE(AwaitingArming(rig.unit));
}

TEST(EpisodicCapture, StopWithNoSeriesOnlyDrawsTheTraceAgain) {
  CaptureRig rig;
  rig.unit.GraphSuppressed = true;
  rig.form.StopEP1Click();
  EXPECT_FALSE(rig.unit.GraphSuppressed);
  EXPECT_FALSE(rig.unit.EpisodicActive);
  EXPECT_TRUE(rig.platform.boxes().empty());
  rig.form.ArmCapture1Click();
  EXPECT_FALSE(rig.unit.CaptureArmed);
}

}  // namespace
}  // namespace razezi::test
