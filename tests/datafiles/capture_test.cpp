#include "datafiles/episodic_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "../calibration/file_fixtures.h"
#include "capture_rig.h"
#include "datafiles/episodic_format.h"
#include "datafiles/series_description.h"
#include "datafiles/sha256.h"
#include "platform/file_lock.h"
#include "platform/utf8_path.h"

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
      {"-3"}, {"2", "-1"}, {"2", "0", "-5"}, {"2", "71583", "0"}};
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

struct NoIntegerCase {
  std::vector<const char*> answers;  // the last one is no integer
  std::vector<const char*> then;     // the answers after it, its box's again first
};

TEST(EpisodicCapture, FaultGuardAnAnswerThatIsNoIntegerIsShownAndItsQuestionAskedAgain) {
  const NoIntegerCase cases[] = {
      {{"x"}, {"0"}},
      {{""}, {"0"}},
      {{"2147483648"}, {"0"}},
      {{"2", "a"}, {"0", "10"}},
      {{"2", "0", "1.5"}, {"10"}},
      {{"2", "0", " "}, {"10"}},
  };
  for (const NoIntegerCase& c : cases) {
    const std::string bad = c.answers.back();
    SCOPED_TRACE("'" + bad + "'");
    CaptureRig rig;
    for (const char* text : c.answers) rig.platform.script(Answer::Type(text));
    rig.ok();
    for (const char* text : c.then) rig.platform.script(Answer::Type(text));
    if (c.answers.size() > 1) rig.platform.script(Answer::CancelSave());
    rig.form.SaveEP1Click();

    EXPECT_EQ(rig.beeps(), 0);
    EXPECT_THAT(rig.platform.messageTexts(),
                ElementsAre("''" + bad + "'' is not a valid integer value."));
    const std::vector<ShownBox>& boxes = rig.platform.boxes();
    const ShownBox& again = boxes[c.answers.size() + 1];
    EXPECT_EQ(again.kind, BoxKind::Input);
    EXPECT_EQ(again.caption, boxes[c.answers.size() - 1].caption);
    EXPECT_EQ(again.text, bad);
    EXPECT_EQ(rig.inputCaptions().size(), c.answers.size() + c.then.size());
    EXPECT_FALSE(rig.unit.EpisodicActive);
  }
}

// The overnight series of a first day: one letter typed into Setup > Unit
// Cal Coefficients ended the program, and the series with it.
TEST(EpisodicCapture, FaultGuardALetterInACalibrationBoxDuringASeriesLetsTheSeriesComplete) {
  CaptureRig rig;
  const std::string path = rig.file("night.EP1");
  rig.start("4", path);
  for (int i = 0; i < 4; ++i) rig.driver.queueScan(Filled(1000.0F * static_cast<float>(i)));
  // A record a tick: one while the box is open, one while the error is.
  rig.platform.script(Answer::Type("0,6907x").afterTicks(1));
  rig.platform.script(Answer::Press(Button::Ok).afterTicks(1));
  rig.platform.script(Answer::Type("0.8"));
  rig.platform.script(Answer::CancelInput());
  rig.platform.script(Answer::CancelInput());

  rig.form.UnitCalCoefficients1Click();

  EXPECT_TRUE(rig.unit.EpisodicActive);
  EXPECT_EQ(rig.bytes(path).size(), 2 * RecordBytes);
  rig.ok();
  rig.platform.runTicks(4);

  EXPECT_EQ(rig.bytes(path).size(), 4 * RecordBytes);
  EXPECT_THAT(rig.platform.messageTexts(),
              ElementsAre(ReadyText, "'0,6907x' is not a valid floating point value.",
                          "Episode completed."));
  EXPECT_EQ(rig.unit.cal.CalC1[1], 0.4F);
  EXPECT_FALSE(rig.unit.DeviceClosed);
  EXPECT_EQ(rig.platform.closeRequests(), 0);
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
    EXPECT_TRUE(std::filesystem::exists(PathFromUtf8(path))) << "created before the last question";
  }));
  rig.form.SaveEP1Click();

  EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(path)));
  EXPECT_FALSE(rig.unit.EpisodicActive);
  EXPECT_FALSE(rig.unit.ScanBusy);
}

// The dialog asks about the name it returns, but the file written drops a
// last digit and appends the channel: another file, which must not be
// replaced without a word, whatever letters its name holds (Windows reads
// a path of plain text in its code page, where the file is not found).
TEST(EpisodicCapture, NoSilentReplacementOfAnExistingFileTheDialogDidNotName) {
  const struct {
    const char* name;
    const char* written;           // the file the series is written to
    const char* chosen;            // as the dialog returns it
    bool olderSeries;              // `written` holds one
    std::optional<Button> answer;  // to the question about `written`; none: not asked
  } cases[] = {
      {"a last digit dropped, Yes", "run.EP1", "run.EP3", true, Button::Yes},
      {"a last digit dropped, No", "run.EP1", "run.EP3", true, Button::No},
      {"the channel appended, No", "run.EP1", "run.EP", true, Button::No},
      {"the dialog named the file itself", "run.EP1", "run.EP1", true, std::nullopt},
      {"nothing to replace", "run.EP1", "run.EP3", false, std::nullopt},
      {"a name beyond ASCII, No", "Zo\u00EB-run.EP1", "Zo\u00EB-run.EP3", true, Button::No},
      {"a name beyond ASCII, Yes", "Zo\u00EB-run.EP1", "Zo\u00EB-run.EP", true, Button::Yes},
  };
  for (const auto& c : cases) {
    CaptureRig rig;
    const std::string written = rig.file(c.written);
    if (c.olderSeries) WriteBytes(PathFromUtf8(written), "an older series");
    rig.answer("2", "0", "0");
    rig.platform.script(Answer::Press(Button::No));   // operator prompt
    rig.platform.script(Answer::Press(Button::Yes));  // suppress the graph
    rig.platform.script(Answer::Save(rig.file(c.chosen)));
    if (c.answer) rig.platform.script(Answer::Press(*c.answer));
    const bool agreed = c.answer.value_or(Button::Yes) == Button::Yes;
    if (agreed) rig.platform.script(Answer::Press(Button::Yes));
    rig.form.SaveEP1Click();

    const std::string question = written + " exists already.\rReplace it ?";
    std::vector<std::string> texts = {PromptQuestion, SuppressQuestion};
    if (c.answer) texts.push_back(question);
    if (agreed) texts.push_back(ReadyText);
    EXPECT_THAT(rig.platform.messageTexts(), ElementsAreArray(texts)) << c.name;
    EXPECT_EQ(rig.bytes(written), agreed ? "" : "an older series") << c.name;
    EXPECT_EQ(rig.unit.EpisodicActive, agreed) << c.name;
    EXPECT_EQ(rig.unit.GraphSuppressed, agreed) << c.name;
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(rig.file("run.EP3")))) << c.name;
  }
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

// A Start EP chosen by mistake must not cost a long recording: until the new
// file is about to be created, the running series records on with its own
// settings, and whatever ends the command leaves it so.
TEST(EpisodicCapture, NoRunningSeriesEndedByAStartEPThatGoesNoFurther) {
  const struct {
    const char* name;
    std::function<void(CaptureRig&)> script;
    std::vector<std::string> boxes;  // message boxes of the second Start EP
  } cases[] = {
      {"count cancelled", [](CaptureRig& rig) { rig.platform.script(Answer::CancelInput()); }, {}},
      {"count 0", [](CaptureRig& rig) { rig.platform.script(Answer::Type("0")); }, {}},
      {"dialog cancelled",
       [](CaptureRig& rig) {
         rig.answer("3", "0", "0");
         rig.platform.script(Answer::Press(Button::Yes));  // operator prompt
         rig.platform.script(Answer::CancelSave().afterTicks(2));
       },
       {PromptQuestion}},
      {"replacement declined",
       [](CaptureRig& rig) {
         rig.answer("3", "0", "20");
         rig.platform.script(Answer::Save(rig.file("other.EP3")).afterTicks(2));
         rig.platform.script(Answer::Press(Button::No));
       },
       {"other.EP1 exists already.\rReplace it ?"}},
      {"file recorded by another RaZezi",
       [](CaptureRig& rig) {
         rig.answer("3", "0", "20");
         rig.platform.script(Answer::Save(rig.file("other.EP1")).afterTicks(2));
         rig.ok();
       },
       {"other.EP1 is being recorded by another RaZezi.\rChoose another name, or stop that "
        "recording first."}},
  };
  for (const auto& c : cases) {
    CaptureRig rig;
    const std::string first = rig.file("first.EP1");
    WriteBytes(PathFromUtf8(rig.file("other.EP1")), "another series");
    const std::optional<FileLock> other = FileLock::TryTake(rig.file("other.EP1"));
    ASSERT_TRUE(other);
    rig.start("4", first);
    rig.scan(1);
    ASSERT_TRUE(rig.unit.DelayPending);
    rig.driver.queueScan(Filled(2));
    rig.driver.queueScan(Filled(3));

    c.script(rig);
    rig.form.SaveEP1Click();

    std::vector<std::string> expected = {ReadyText};
    for (const std::string& box : c.boxes) {
      expected.push_back(box.starts_with("other") ? rig.file(box.c_str()) : box);
    }
    EXPECT_THAT(rig.platform.messageTexts(), ElementsAreArray(expected)) << c.name;
    EXPECT_TRUE(rig.unit.EpisodicActive) << c.name;
    EXPECT_EQ(rig.unit.EpisodeTotal, 4u) << c.name;
    EXPECT_EQ(rig.unit.EpisodeDelayMs, 10u) << c.name;
    EXPECT_FALSE(rig.unit.OperatorPrompt) << c.name;
    EXPECT_EQ(rig.bytes(rig.file("other.EP1")), "another series") << c.name;

    rig.ok();
    while (rig.unit.EpisodicActive && rig.platform.boxes().size() < 20) rig.scan(4);
    EXPECT_EQ(rig.bytes(first).size(), 4 * RecordBytes) << c.name;
    EXPECT_EQ(rig.platform.messageTexts().back(), "Episode completed.") << c.name;
  }
}

// Once the new file's name is known and nothing keeps it from being created,
// the running series ends right before it is: every record it wrote kept,
// its file closed, its delay no longer holding the scan cycle. Its own file
// chosen again is recognised as its own, whatever letters its name holds.
TEST(EpisodicCapture, StartWhileASeriesRunsEndsItJustBeforeTheNewFileIsCreated) {
  const struct {
    const char* running;
    const char* next;
  } cases[] = {{"first.EP1", "second.EP1"},
               {"first.EP1", "first.EP1"},
               {"Zo\u00EB-first.EP1", "Zo\u00EB-first.EP1"}};
  for (const auto& c : cases) {
    const char* next = c.next;
    CaptureRig rig;
    const std::string first = rig.file(c.running);
    rig.start("5", first);
    rig.scan(1);
    rig.scan(2);
    ASSERT_TRUE(rig.unit.DelayPending);

    rig.driver.queueScan(Filled(3));
    rig.answer("3", "0", "20");
    rig.platform.script(Answer::Save(rig.file(next)).afterTicks(1).during([&] {
      EXPECT_TRUE(rig.unit.EpisodicActive) << next << ": ended before the name was known";
    }));
    const bool sameFile = std::string(next) == c.running;
    rig.platform.script(Answer::Press(Button::Yes).during([&] {
      EXPECT_FALSE(rig.unit.EpisodicActive) << next;
      EXPECT_EQ(rig.bytes(first).size(), sameFile ? 0 : 3 * RecordBytes) << next;
      if (!sameFile) {
        EXPECT_FALSE(LockedElsewhere(first)) << "the first file is still open";
      }
    }));
    rig.form.SaveEP1Click();

    EXPECT_TRUE(rig.unit.EpisodicActive) << next;
    EXPECT_EQ(rig.unit.EpisodeTotal, 3u) << next;
    EXPECT_EQ(rig.unit.EpisodeDelayMs, 20u) << next;
    EXPECT_FALSE(rig.unit.ScanBusy) << "the abandoned delay must not keep the cycle paused";
    rig.scan(4);
    EXPECT_EQ(rig.record(rig.file(next), 0)[9], 13.0F) << next;
    if (!sameFile) {
      EXPECT_EQ(rig.bytes(first).size(), 3 * RecordBytes);
    }
  }
}

// Another RaZezi asks for the same lock before it creates, replaces or
// deletes a record file.
TEST(EpisodicCapture, NoSecondWriterTheFileIsLockedFromItsCreationToItsEnd) {
  CaptureRig rig;
  const std::string path = rig.file("run.EP1");
  rig.answer("2", "0", "10");
  rig.platform.script(Answer::Save(path));
  rig.platform.script(Answer::Press(Button::Yes).during([&] {
    EXPECT_TRUE(LockedElsewhere(path)) << "unlocked before the series began";
  }));
  rig.form.SaveEP1Click();
  EXPECT_TRUE(LockedElsewhere(path));
  EXPECT_FALSE(FileLock::TryTake(path));
  rig.scan(1);
  EXPECT_TRUE(LockedElsewhere(path));
  rig.ok();
  rig.scan(2);
  EXPECT_FALSE(rig.unit.EpisodicActive);
  EXPECT_FALSE(LockedElsewhere(path)) << "still locked once the series is over";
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

// The SHA-256 of a dark or reference taken of one scan Filled(value): its
// mean values as little-endian doubles, this machine's order.
std::string ValuesSha256(float value) {
  std::vector<double> mean(PixelCount);
  for (std::size_t i = 0; i < mean.size(); ++i) mean[i] = value + static_cast<double>(i);
  return Sha256Hex(std::as_bytes(std::span(mean)));
}

// Start EP describes the dark and reference in force, each at its own scan
// time, before the first record, and the end rewrites the description
// whole, the dark and reference still the ones the records were taken with.
TEST(EpisodicCapture, TheDescriptionCarriesTheDarkAndReferenceInForceEachAtItsScanTime) {
  CaptureRig rig;
  rig.driver.setInstrumentName("Replay of old.EP1");
  rig.form.TakeDark1Click();
  rig.scan(100);
  rig.platform.script(Answer::Type("50"));
  rig.form.ScanTime1Click();
  rig.form.TakeReference1Click();
  // The first scan after the change may straddle it: no take keeps it.
  rig.scan(1500);
  rig.scan(1500);
  ASSERT_TRUE(rig.unit.measurement->dark && rig.unit.measurement->reference);
  const std::string darkTaken = rig.unit.measurement->dark->settings.takenUtc;
  const std::string referenceTaken = rig.unit.measurement->reference->settings.takenUtc;

  const std::string path = rig.file("run.EP1");
  rig.start("2", path);
  // The header is written at noon: the tick moves the clock on by its
  // interval, the scan time.
  rig.platform.clock.set(VirtualClock::At(2024, 1, 1, 12) - 50 / VirtualClock::MsPerDay);
  rig.scan(1000);
  ASSERT_EQ(rig.bytes(path).size(), RecordBytes);

  DescriptionReading first = ReadDescription(path);
  ASSERT_EQ(first.state, DescriptionReading::State::Read) << first.problem;
  const SeriesDescription& d = first.description;
  EXPECT_EQ(d.recordFile, "run.EP1");
  EXPECT_EQ(UtcText(d.startUtcMs + std::int64_t{d.utcOffsetMinutes} * 60'000),
            "2024-01-01T12:00:00.000Z")
      << "the header's local date-time, less the zone's offset";
  EXPECT_EQ(InstrumentText(d.instrument), "replay of old.EP1");
  EXPECT_EQ(d.scanTimeMs, 50);
  EXPECT_EQ(d.episodesRequested, 2u);
  EXPECT_EQ(d.delayMs, 10u);
  EXPECT_EQ(d.dark, (DescribedSpectrum{darkTaken, 100, ValuesSha256(100)}));
  EXPECT_EQ(d.reference, (DescribedSpectrum{referenceTaken, 50, ValuesSha256(1500)}));
  EXPECT_FALSE(d.outcome) << "no end before the series ends";

  // Clearing them while the series records changes nothing of what its
  // records were taken with.
  rig.form.ClearDarkAndReference1Click();
  rig.ok();
  rig.scan(2000);
  ASSERT_FALSE(rig.unit.EpisodicActive);
  const DescriptionReading last = ReadDescription(path);
  ASSERT_EQ(last.state, DescriptionReading::State::Read) << last.problem;
  ASSERT_TRUE(last.description.outcome);
  EXPECT_EQ(last.description.outcome->records, 2u);
  EXPECT_EQ(last.description.outcome->ending, SeriesEnding::Completed);
  EXPECT_EQ(last.description.outcome->endUtcMs - d.startUtcMs, rig.record(path, 1)[0])
      << "ended as the last record was written";
  SeriesDescription unchanged = last.description;
  unchanged.outcome.reset();
  EXPECT_EQ(DescriptionText(unchanged), DescriptionText(d));

  // A series with none in force says so.
  const std::string next = rig.file("next.EP1");
  rig.start("2", next);
  rig.scan(1);
  const DescriptionReading none = ReadDescription(next);
  ASSERT_EQ(none.state, DescriptionReading::State::Read) << none.problem;
  EXPECT_FALSE(none.description.dark);
  EXPECT_FALSE(none.description.reference);
}

// A series whose clock passes midnight, and then a whole day since its
// header, where its time stamps wrap: each record's time, the described
// start plus its stamp counted across the days, is the local time it was
// taken at, less the zone's offset.
TEST(EpisodicCapture, TimesPastMidnightAndPastADayRiseFromTheDescribedStart) {
  CaptureRig rig;
  const std::string path = rig.file("night.EP1");
  rig.start("4", path);
  rig.platform.clock.set(VirtualClock::At(2024, 12, 31, 23, 59, 59, 900) -
                         100 / VirtualClock::MsPerDay);
  rig.scan(1);
  rig.scan(2);  // after a tick and the delay's wait, 200 ms later
  // Stamps past 16777216 ms are singles' multiples of 8: these are exact.
  rig.platform.clock.set(VirtualClock::At(2025, 1, 1, 23, 59, 58, 900) -
                         200 / VirtualClock::MsPerDay);
  rig.scan(3);
  rig.platform.clock.set(VirtualClock::At(2025, 1, 2, 0, 0, 0, 400) - 200 / VirtualClock::MsPerDay);
  rig.ok();
  rig.scan(4);
  ASSERT_EQ(rig.bytes(path).size(), 4 * RecordBytes);

  const DescriptionReading reading = ReadDescription(path);
  ASSERT_EQ(reading.state, DescriptionReading::State::Read) << reading.problem;
  const std::int64_t offsetMs = std::int64_t{reading.description.utcOffsetMinutes} * 60'000;
  episodic::ElapsedTime elapsed(reading.description.delayMs);
  std::vector<float> stamps;
  std::vector<std::string> localTimes;
  for (std::size_t k = 0; k < 4; ++k) {
    stamps.push_back(rig.record(path, k)[0]);
    const std::optional<double> ms = elapsed.next(stamps.back());
    ASSERT_TRUE(ms) << "record " << k;
    localTimes.push_back(
        UtcText(reading.description.startUtcMs + static_cast<std::int64_t>(*ms) + offsetMs));
  }
  EXPECT_THAT(stamps, ElementsAre(0.0F, 200.0F, 86'399'000.0F, 500.0F)) << "wrapped";
  EXPECT_THAT(localTimes, ElementsAre("2024-12-31T23:59:59.900Z", "2025-01-01T00:00:00.100Z",
                                      "2025-01-01T23:59:58.900Z", "2025-01-02T00:00:00.400Z"));
}

}  // namespace
}  // namespace razezi::test
