#include "datafiles/episodic_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../calibration/file_fixtures.h"
#include "capture_rig.h"
#include "datafiles/episodic_format.h"

namespace razezi::test {
namespace {

using episodic::RecordBytes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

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
