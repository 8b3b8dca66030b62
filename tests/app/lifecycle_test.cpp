/*
 * Starts, refuses and shuts down the program through the test rig, checking the journal of timer,
 * driver, event and window calls in the order they happen. Start-up runs a fixed driver sequence,
 * loads the calibration and creates the stop event. A failure at any step shows one hardware box,
 * shuts down once and ends as a failure, while an invalid float operation ends start-up without a
 * box. A lock file beside the settings file keeps a second copy off the same instrument. Each
 * shutdown path closes the driver once, and ShellRun refuses over-long texts.
 */
#include "core/lifecycle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "calibration/settings_location.h"
#include "platform/failure.h"
#include "platform/file_replacement.h"
#include "platform/output_file.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"
#include "test_rig.h"

namespace razezi::test {
namespace {

// The text of the failure that reading `file` raises.
std::string ReadFailureText(const std::filesystem::path& file) {
  // Reading a folder or another unreadable path must throw IoError, whose text is the system's
  // reason the start-up box adds. If nothing is thrown, the test fails and an empty text is
  // returned.
  try {
    ReadWholeFile(file);
  } catch (const IoError& failure) {
    return failure.what();
  }
  ADD_FAILURE() << "read " << file;
  return {};
}

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;

constexpr std::string_view StartupFailureText =
    "Hardware Interface Problem...\r1. Port or IRQ registry setup INVALID.\r"
    "2. Check System Mgr resources.\r3. Restart Helvora to change.\r4. Then Restart Windows.";

// The journal line that a shown error box leaves, with the text between quotes as it is, \r
// included.
std::string BoxLine(std::string_view text) {
  return "messageBox(Error, \"" + std::string(text) + "\")";
}

// Counts exact "DriverClose()" entries, so a second close anywhere in the driver's log shows up as
// 2.
long DriverCloseCount(const ScriptedDriver& driver) {
  return std::count(driver.calls().begin(), driver.calls().end(), "DriverClose()");
}

// Takes a by value and appends b. The tests build each expected journal from the driver sequence
// plus what follows a failure.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The program's first showing, then a clean journal for what follows.
void Start(TestRig& rig) {
  // After a clean start the device must be open and no scan busy. The journal is then cleared, so
  // each test's expectations begin with its own act.
  rig.form.DoActivate();
  ASSERT_FALSE(rig.unit.DeviceClosed);
  ASSERT_FALSE(rig.unit.ScanBusy);
  rig.journal.entries.clear();
}

TEST(StartUp, RunsTheDriverSequenceLoadsTheCalibrationAndCreatesStopEvent) {
  TestRig rig;
  // With ',' as the decimal separator, "c3=400,5" reads as 400.5 into CalC3[1] and SavedC3. c1 is
  // absent from the file and keeps 0.34536.
  rig.platform.setDecimalSeparator(',');
  rig.writeSettings("[Cal]\r\nc3=400,5\r\n");

  rig.form.DoActivate();

  EXPECT_THAT(rig.journal.entries,
              ElementsAre("installExitHook()", "DriverOpen()", "DriverSetMode(0)",
                          "DriverSetScanTime(100)", "DriverConfigure(5, 4, 1)", "createEvent()",
                          "event.reset()", "Timer1.setInterval(4)"));
  EXPECT_FALSE(rig.unit.ScanBusy);
  EXPECT_FALSE(rig.unit.DeviceClosed);
  ASSERT_NE(rig.unit.Spectrum, nullptr);
  // The spectrum buffer exists after start-up and starts all zero.
  EXPECT_TRUE(std::all_of(rig.unit.Spectrum->begin(), rig.unit.Spectrum->end(),
                          [](float v) { return v == 0.0f; }));
  EXPECT_EQ(rig.unit.cal.CalC3[1], 400.5f);
  EXPECT_EQ(rig.unit.cal.SavedC3, 400.5f);
  EXPECT_EQ(rig.unit.cal.SavedC1, 0.34536f);
  EXPECT_FALSE(rig.stopEvent().isSet());
  EXPECT_TRUE(rig.platform.timer().enabled());
  EXPECT_TRUE(rig.platform.boxes().empty());
}

TEST(StartUp, LaterActivationOnlyRedrawsTheFrameAndSetsTheInterval) {
  TestRig rig;
  Start(rig);
  // Every client pixel is recorded row by row, so the loop below can compare them through one
  // running index i.
  auto& surface = rig.platform.raster();
  std::vector<Color> frame;
  for (int y = 0; y < surface.clientHeight(); ++y) {
    for (int x = 0; x < surface.clientWidth(); ++x) {
      frame.push_back(surface.pixel(x, y));
    }
  }
  // A series runs at its own interval and the settings changed meanwhile:
  // neither is the business of a reactivation.
  rig.platform.timer().setInterval(250);
  // The settings are rewritten to show that reactivation does not reload them: CalC3[1] keeps the
  // 337.6 it had.
  rig.writeSettings("[Cal]\r\nc3=999\r\n");
  // The blue square must be painted over: after DoActivate every pixel equals the recorded frame.
  surface.setPenColor(Blue);  // a trace where the empty plot area should be
  surface.setBrushColor(Blue);
  surface.rectangle(100, 100, 200, 200);
  rig.journal.entries.clear();

  rig.form.DoActivate();

  EXPECT_THAT(rig.journal.entries, ElementsAre("Timer1.setInterval(4)"));
  EXPECT_EQ(rig.unit.cal.CalC3[1], 337.6f);
  // The exit hook is installed at the first activation only.
  EXPECT_EQ(rig.platform.exitHooksInstalled(), 1);
  std::size_t i = 0;
  for (int y = 0; y < surface.clientHeight(); ++y) {
    for (int x = 0; x < surface.clientWidth(); ++x, ++i) {
      ASSERT_EQ(surface.pixel(x, y), frame[i]) << "pixel " << x << ", " << y;
    }
  }
}

struct StartupFailureCase {
  const char* name;
  std::function<void(TestRig&)> arrange;
  // The journal from the start up to the failing step; the test adds the shared tail that follows.
  std::vector<std::string> journalUntilFailure;
  // The line after the five that names the cause; none when empty.
  std::function<std::string(const TestRig&)> cause;
};

std::string NoCause(const TestRig&) { return ""; }

// These five calls come before the event, in this order. A failure while loading the settings or
// in DriverConfigure still leaves all five in the journal.
const std::vector<std::string> DriverSequence = {"installExitHook()", "DriverOpen()",
                                                 "DriverSetMode(0)", "DriverSetScanTime(100)",
                                                 "DriverConfigure(5, 4, 1)"};

void PrintTo(const StartupFailureCase& c, std::ostream* os) { *os << c.name; }

class StartupFailure : public ::testing::TestWithParam<StartupFailureCase> {};

TEST_P(StartupFailure, ShowsTheHardwareMessageWithItsCauseShutsDownOnceAndEndsAsAFailure) {
  TestRig rig;
  GetParam().arrange(rig);
  // Ticks offered while the box is open must find Timer1 stopped.
  rig.platform.script(Answer::Press(Button::Ok).afterTicks(3));

  rig.form.DoActivate();

  std::string text(StartupFailureText);
  // When a case has a cause, it becomes one more line after a \r. EventNotCreated adds none.
  if (const std::string cause = GetParam().cause(rig); !cause.empty()) text += "\r" + cause;
  // Timer1 is stopped before the box and again by the shutdown. Then the driver is closed once,
  // the loop is told to terminate, and the interval is still set to 4 last.
  EXPECT_THAT(rig.journal.entries,
              ElementsAreArray(Concat(GetParam().journalUntilFailure,
                                      {"Timer1.stop()", BoxLine(text), "Timer1.stop()",
                                       "DriverClose()", "terminate()", "Timer1.setInterval(4)"})));
  ASSERT_EQ(rig.platform.boxes().size(), 1u);
  const ShownBox& box = rig.platform.boxes()[0];
  EXPECT_EQ(box.type, BoxType::Error);
  EXPECT_EQ(box.buttons, Button::Ok);
  EXPECT_FALSE(box.timerEnabled);
  EXPECT_TRUE(rig.platform.terminateRequested());
  EXPECT_TRUE(rig.unit.EndedByFailure) << "the exit status must tell of the failure";
  // The program is ended by terminate(), not by a request to close the window.
  EXPECT_EQ(rig.platform.closeRequests(), 0);
  // After the failure ScanBusy and DeviceClosed are both true and the spectrum is freed. This is
  // the state the later DoScan and exit hooks meet.
  EXPECT_TRUE(rig.unit.ScanBusy);
  EXPECT_TRUE(rig.unit.DeviceClosed);
  EXPECT_EQ(rig.unit.Spectrum, nullptr);

  // Whatever still arrives before the loop ends reads nothing and closes
  // nothing again.
  rig.form.DoScan();
  rig.platform.runExitHooks();
  EXPECT_THAT(rig.driver.calls(), Not(Contains("DriverReadScan(1)")));
  EXPECT_EQ(DriverCloseCount(rig.driver), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lifecycle, StartupFailure,
    ::testing::Values(
        StartupFailureCase{
            "UnparsableSetting", [](TestRig& rig) { rig.writeSettings("[Cal]\r\nc1=abc\r\n"); },
            DriverSequence,
            [](const TestRig& rig) {
              // The cause names the settings file in UTF-8, then the section, key and value that
              // failed.
              return Utf8FromPath(rig.unit.settingsFile) + ": [Cal] c1=abc is not a number";
            }},
        StartupFailureCase{
            "UnusableScanTime",
            [](TestRig& rig) { rig.writeSettings("[Acquisition]\r\nScanTimeMs=60001\r\n"); },
            DriverSequence,
            [](const TestRig& rig) {
              // 60001 is one above the 60000 ms that the text gives as the limit.
              return Utf8FromPath(rig.unit.settingsFile) +
                     ": [Acquisition] ScanTimeMs=60001 is no scan time from 1 "
                     "to 60000 ms";
            }},
        StartupFailureCase{
            "SettingsFileAFolder",
            [](TestRig& rig) { std::filesystem::create_directories(rig.unit.settingsFile); },
            DriverSequence,
            // The system's reason, which differs between systems ("I/O error
            // 21", "File access denied"): the line adds it to the path.
            [](const TestRig& rig) {
              // The expected reason comes from ReadWholeFile on the same path, so the check holds
              // whatever the system's wording.
              return Utf8FromPath(rig.unit.settingsFile) + ": " +
                     ReadFailureText(rig.unit.settingsFile);
            }},
        StartupFailureCase{
            "DriverOpenFails",
            [](TestRig& rig) { rig.driver.failNext(DriverOp::Open, Failure("no instrument")); },
            {"installExitHook()", "DriverOpen()"},
            [](const TestRig&) -> std::string { return "no instrument"; }},
        StartupFailureCase{
            "DriverConfigureFails",
            [](TestRig& rig) { rig.driver.failNext(DriverOp::Configure, Failure("port")); },
            DriverSequence, [](const TestRig&) -> std::string { return "port"; }},
        // The event is the program's own affair: nothing more to name.
        StartupFailureCase{"EventNotCreated",
                           [](TestRig& rig) { rig.platform.failEventCreation(); },
                           Concat(DriverSequence, {"createEvent()"}), NoCause}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartUp, InvalidFloatOperationEndsItQuietlyWhereItArose) {
  TestRig rig;
  // Unlike the other failures, this one does not become the hardware box. The journal goes
  // straight from the driver sequence to the interval, with no Timer1.stop and no DriverClose.
  rig.driver.failNext(DriverOp::Configure,
                      InvalidFloatOperation("Invalid floating point operation"));

  rig.form.DoActivate();

  EXPECT_THAT(rig.journal.entries,
              ElementsAreArray(Concat(DriverSequence, {"Timer1.setInterval(4)"})));
  EXPECT_TRUE(rig.platform.boxes().empty());
  EXPECT_TRUE(rig.unit.ScanBusy);  // step 9 never came
  EXPECT_FALSE(rig.unit.DeviceClosed);
  EXPECT_EQ(rig.unit.StopEvent, nullptr);
  EXPECT_FALSE(rig.platform.terminateRequested());
  EXPECT_TRUE(rig.platform.timer().enabled());
}

TEST(StartUp, ActivationWhileItsFailureBoxClosesDoesNotStartAgain) {
  TestRig rig;
  rig.driver.failNext(DriverOp::Open, Failure("no instrument"));
  // Pressing OK also activates the form again. The driver log still shows one open and one close,
  // and one exit hook, so the reactivation started nothing.
  rig.platform.script(Answer::Press(Button::Ok).during([&rig] { rig.form.DoActivate(); }));

  rig.form.DoActivate();

  EXPECT_THAT(rig.driver.calls(), ElementsAre("DriverOpen()", "DriverClose()"));
  EXPECT_EQ(rig.platform.exitHooksInstalled(), 1);
}

// Two programs of one user drive one instrument: the second must not open it
// under the first, nor close it when it gives up.
TEST(StartUp, NoSecondRaZeziOnTheInstrumentItIsRefusedBeforeTheDriverIsTouched) {
  TempDir home;
  // A folder that is not there yet: the first program makes it.
  const std::filesystem::path settings = home / "config" / "RaZezi" / "RAZezi.ini";
  TestRig first(settings);
  Start(first);

  {
    TestRig second(settings);
    // The second copy's box is answered after two ticks. Its journal holds only the stopped timer,
    // the refusal box, terminate and the interval.
    second.platform.script(Answer::Press(Button::Ok).afterTicks(2));
    second.form.DoActivate();

    EXPECT_THAT(second.journal.entries,
                ElementsAre("Timer1.stop()",
                            BoxLine("RaZezi is already running.\rOnly one RaZezi at a time can "
                                    "drive the instrument."),
                            "terminate()", "Timer1.setInterval(4)"));
    EXPECT_TRUE(second.platform.terminateRequested());
    CloseAction action = CloseAction::Hide;
    // Closing the refused copy and running its exit hooks must still not touch the driver it never
    // opened.
    second.form.DoClose(action);
    second.platform.runExitHooks();
    EXPECT_TRUE(second.driver.calls().empty()) << "the first one's instrument was touched";
  }

  // The second rig is destroyed at the end of the block. The first copy still reads a queued scan
  // on its next tick and shows no box.
  first.driver.queueScan(Scan{});
  first.platform.tick();
  EXPECT_THAT(first.driver.calls(), Contains("DriverReadScan(1)"));
  EXPECT_TRUE(first.platform.boxes().empty());
}

// The lock's folder is made through the system's own call, and its failure
// told in the program's text: a std::filesystem errno read as a Windows
// code said "I/O error 20" for a file in the folder's place.
TEST(StartUp, NoErrnoInWindowsTextsAFileInPlaceOfTheSettingsFolderIsRefusedWithTheSystemsReason) {
  TempDir home;
  // A plain file sits where the settings folder must be, so no lock file can be created in it.
  std::ofstream(home / "RaZezi") << "a file";
  const std::filesystem::path settings = home / "RaZezi" / "RAZezi.ini";
  std::string reason;
  // The expected reason comes from OutputFile::Create on the same lock path, so the test holds
  // whatever the system's wording.
  try {
    OutputFile::Create(Utf8FromPath(home / "RaZezi" / "RAZezi.lock"));
  } catch (const IoError& failure) {
    reason = failure.what();
  }
  ASSERT_FALSE(reason.empty());
  TestRig rig(settings);
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.DoActivate();

  // The box names the settings file, not the lock, then the reason and a full stop. No driver call
  // is made.
  EXPECT_THAT(rig.platform.messageTexts(),
              ElementsAre("RaZezi cannot take its lock beside " + Utf8FromPath(settings) + ": " +
                          reason + "."));
  EXPECT_TRUE(rig.driver.calls().empty());
}

TEST(StartUp, TheInstrumentIsFreeAgainOnceTheProgramThatHadItIsGone) {
  TempDir home;
  const std::filesystem::path settings = home / "RAZezi.ini";
  {
    TestRig first(settings);
    Start(first);
  }
  TestRig next(settings);
  Start(next);
  EXPECT_TRUE(next.platform.boxes().empty());
}

// The copy a user trains on keeps its settings, and so its lock, in a
// folder of its own: it runs beside the program on the real instrument.
TEST(StartUp, TheVirtualInstrumentRunsBesideTheRealOneEachHoldingItsOwnLock) {
  TempDir home;
  // The real places hold only a file. VirtualInstrumentPlaces derives the training copy's file,
  // and the training copy starts with no box beside the running real one.
  const SettingsPlaces real{home / "RaZezi" / "RAZezi.ini", {}};
  TestRig instrument(real.file);
  Start(instrument);
  TestRig training(VirtualInstrumentPlaces(real).file);
  Start(training);
  EXPECT_TRUE(training.platform.boxes().empty());

  // A second rig on the same virtual file is refused before it touches its driver.
  TestRig second(VirtualInstrumentPlaces(real).file);
  second.platform.script(Answer::Press(Button::Ok));
  second.form.DoActivate();
  EXPECT_TRUE(second.driver.calls().empty()) << "a second copy on the virtual instrument";
}

struct ShutdownCase {
  const char* name;
  std::function<void(TestRig&)> act;
  std::vector<std::string> journal;
  std::optional<CloseAction> closeAction;
};

void PrintTo(const ShutdownCase& c, std::ostream* os) { *os << c.name; }

class Shutdown : public ::testing::TestWithParam<ShutdownCase> {};

TEST_P(Shutdown, ClosesTheDriverOnceAndOnlyOnce) {
  TestRig rig;
  Start(rig);

  GetParam().act(rig);
  // The exit hooks run in every case after the act, so each expected journal also shows that they
  // do not close the driver a second time.
  rig.platform.runExitHooks();  // program end follows every path

  EXPECT_THAT(rig.journal.entries, ElementsAreArray(GetParam().journal));
  EXPECT_EQ(rig.closeAction, GetParam().closeAction);
  EXPECT_TRUE(rig.unit.DeviceClosed);
  EXPECT_TRUE(rig.unit.ScanBusy);
  EXPECT_FALSE(rig.platform.timer().enabled());
  EXPECT_EQ(rig.unit.Spectrum, nullptr);
  // Without setLegacyFamily no stop utility is started.
  EXPECT_TRUE(rig.platform.startedPrograms().empty());  // not the legacy family
}

// The three paths differ in order. Exit stops and closes before asking the window to close, and
// the close box journals closeMainWindow first. An ending without a window close leaves
// closeAction empty, and the exit hooks do the shutdown.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, Shutdown,
    ::testing::Values(ShutdownCase{"Exit",
                                   [](TestRig& rig) { rig.form.Exit1Click(); },
                                   {"Timer1.stop()", "DriverClose()", "closeMainWindow()"},
                                   CloseAction::Free},
                      ShutdownCase{"CloseBox",
                                   [](TestRig& rig) { rig.platform.closeMainWindow(); },
                                   {"closeMainWindow()", "Timer1.stop()", "DriverClose()"},
                                   CloseAction::Free},
                      ShutdownCase{"ProgramEndsWithoutClosingTheWindow",
                                   [](TestRig&) {},
                                   {"Timer1.stop()", "DriverClose()"},
                                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Shutdown, OnTheLegacyFamilyStartsTheStopUtilityOnceAfterDriverClose) {
  TestRig rig;
  rig.platform.setLegacyFamily(true);
  Start(rig);

  // The stop utility starts after DriverClose and before the window closes. It starts only once,
  // although Exit1Click and the exit hooks both run.
  rig.form.Exit1Click();
  rig.platform.runExitHooks();

  EXPECT_THAT(
      rig.journal.entries,
      ElementsAre("Timer1.stop()", "DriverClose()",
                  "startProgram(\"Drofex.EXE\", \"\", \"\\Program Files\\Varonel\\Helvora\", 0)",
                  "closeMainWindow()"));
  EXPECT_THAT(
      rig.platform.startedPrograms(),
      ElementsAre(StartedProgram{"Drofex.EXE", "", "\\Program Files\\Varonel\\Helvora", 0}));
}

struct ShellRunCase {
  std::size_t fileLength, parametersLength, folderLength;
  bool starts;
};

class ShellRunLimit : public ::testing::TestWithParam<ShellRunCase> {};

TEST_P(ShellRunLimit, RefusesAnyTextOver79Characters) {
  TestRig rig;
  // A start returns 33 here. 33 is above 32, the bound the refusal code must not exceed, so the
  // two outcomes cannot be mixed up.
  rig.platform.setStartProgramResult(33);
  const std::string file(GetParam().fileLength, 'f');
  const std::string parameters(GetParam().parametersLength, 'p');
  const std::string folder(GetParam().folderLength, 'd');

  // The last argument reaches the started program as it is.
  const int result = ShellRun(rig.unit, file, parameters, folder, 5);

  if (GetParam().starts) {
    EXPECT_EQ(result, 33);
    EXPECT_THAT(rig.platform.startedPrograms(),
                ElementsAre(StartedProgram{file, parameters, folder, 5}));
  } else {
    EXPECT_EQ(result, ShellRunTextTooLong);
    EXPECT_LE(result, 32);
    EXPECT_TRUE(rig.platform.startedPrograms().empty());
  }
}

// 79 characters in each of the three texts still starts the program. 80 in any one of them is
// refused.
INSTANTIATE_TEST_SUITE_P(Lifecycle, ShellRunLimit,
                         ::testing::Values(ShellRunCase{79, 79, 79, true},
                                           ShellRunCase{10, 0, 0, true},
                                           ShellRunCase{80, 0, 10, false},
                                           ShellRunCase{10, 80, 10, false},
                                           ShellRunCase{10, 0, 80, false}));

}  // namespace
}  // namespace razezi::test
