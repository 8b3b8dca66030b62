/*
 * Drives the main form through the test rig and checks how a failure is shown and how the program
 * then ends. A Failure reaches AppException either directly or by escaping a menu handler. The
 * tests compare the rig's journal of timer, driver and window calls, the boxes shown and the close
 * action with the order expected. Most tests call DoActivate first, because a failure before the
 * first activation is shown but closes no window.
 */
#include "app/form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/failure.h"
#include "test_rig.h"

namespace razezi::test {
namespace {

using ::testing::ElementsAre;

struct FullStopCase {
  const char* message;
  const char* shown;
};

class AppExceptionText : public ::testing::TestWithParam<FullStopCase> {};

// The box must be the only one shown: an error box with just OK. Its text is the message with a
// full stop added only when the last character, read unsigned, is above '.'. So "x!", "x)" and
// "a-" stay as they are, and "" stays empty.
TEST_P(AppExceptionText, GainsAFullStopAfterACharacterAboveIt) {
  TestRig rig;
  rig.form.DoActivate();
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.AppException(Failure(GetParam().message));

  ASSERT_EQ(rig.platform.boxes().size(), 1u);
  EXPECT_EQ(rig.platform.boxes()[0].text, GetParam().shown);
  EXPECT_EQ(rig.platform.boxes()[0].type, BoxType::Error);
  EXPECT_EQ(rig.platform.boxes()[0].buttons, Button::Ok);
}

INSTANTIATE_TEST_SUITE_P(
    Form, AppExceptionText,
    ::testing::Values(FullStopCase{"abc", "abc."}, FullStopCase{"12", "12."},
                      FullStopCase{"x.", "x."}, FullStopCase{"x!", "x!"}, FullStopCase{"x)", "x)"},
                      FullStopCase{"a-", "a-"},
                      // '/' is the first character above '.', not a letter or digit
                      FullStopCase{"a/", "a/."},
                      // the byte after "caf" is above '.' only when read unsigned
                      FullStopCase{"caf\xe9", "caf\xe9."}, FullStopCase{"", ""}));

TEST(Form, AppExceptionShowsThenShutsDownThenClosesTheWindowEndingAsAFailure) {
  TestRig rig;
  rig.form.DoActivate();
  // Clearing the journal after activation leaves only what AppException and the exit hooks do. The
  // exit hooks, run afterwards, add no second DriverClose.
  rig.journal.entries.clear();
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.AppException(Failure("File access denied"));
  rig.platform.runExitHooks();

  EXPECT_THAT(rig.journal.entries,
              ElementsAre("messageBox(Error, \"File access denied.\")", "Timer1.stop()",
                          "DriverClose()", "closeMainWindow()"));
  EXPECT_EQ(rig.closeAction, CloseAction::Free);
  EXPECT_TRUE(rig.unit.EndedByFailure) << "the exit status must tell of the failure";
}

// Exit and the close box end the program as it should end: no failure.
TEST(Form, ExitAndCloseEndWithoutAFailure) {
  // Each ending runs on a fresh rig, and SCOPED_TRACE names the ending a failure came from.
  for (const bool byExit : {true, false}) {
    SCOPED_TRACE(byExit ? "Exit" : "close box");
    TestRig rig;
    rig.form.DoActivate();
    if (byExit) {
      rig.form.Exit1Click();
    } else {
      CloseAction action = CloseAction::Hide;
      rig.form.DoClose(action);
    }
    EXPECT_FALSE(rig.unit.EndedByFailure);
  }
}

TEST(Form, FailureEscapingAHandlerGoesToAppException) {
  TestRig rig;
  rig.form.DoActivate();
  rig.journal.entries.clear();
  // Exit1Click's own DriverClose fails, so the failure leaves the handler after its shutdown has
  // begun.
  rig.driver.failNext(DriverOp::Close, Failure("Driver gone"));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.Exit1Click();

  // The shutdown has run, if badly: AppException does not ask the driver
  // again, and the program ends.
  EXPECT_THAT(rig.journal.entries,
              ElementsAre("Timer1.stop()", "DriverClose()", "messageBox(Error, \"Driver gone.\")",
                          "closeMainWindow()"));
  EXPECT_EQ(rig.closeAction, CloseAction::Free);
}

TEST(Form, FailureBeforeTheFirstActivationIsOnlyShown) {
  TestRig rig;
  rig.driver.failNext(DriverOp::Close, Failure("Driver gone"));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.Exit1Click();

  EXPECT_THAT(rig.journal.entries,
              ElementsAre("Timer1.stop()", "DriverClose()", "messageBox(Error, \"Driver gone.\")"));
  // Without an activation there is no window to close, so closeAction stays empty.
  EXPECT_FALSE(rig.closeAction.has_value());
}

TEST(Form, FailureOfAppExceptionItselfIsShownAndTheProgramStillEnds) {
  TestRig rig;
  rig.form.DoActivate();
  rig.journal.entries.clear();
  // A command fails (its settings file is read-only); the shutdown of
  // AppException then fails as well.
  rig.driver.failNext(DriverOp::Close, Failure("second"));
  // The settings are written first, then every write permission is removed, so the command's save
  // fails.
  rig.writeSettings("[Cal]\r\n");
  std::filesystem::permissions(rig.unit.settingsFile,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  // Three input boxes are cancelled. Then one OK answers the write failure's box and one answers
  // the box of the failing shutdown.
  for (int box = 0; box < 3; ++box) rig.platform.script(Answer::CancelInput());
  rig.platform.script(Answer::Press(Button::Ok));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.UnitCalCoefficients1Click();

  EXPECT_THAT(rig.platform.messageTexts(),
              ElementsAre("Unable to write to RAZezi.ini.", "second."));
  // The one DriverClose is the one that failed with "second". Showing that failure does not try
  // the driver again, and a single close request still ends the program.
  EXPECT_EQ(std::count(rig.driver.calls().begin(), rig.driver.calls().end(), "DriverClose()"), 1);
  EXPECT_EQ(rig.platform.closeRequests(), 1);
  // Gives the owner write permission back. The EXPECTs above do not return early, so this line
  // runs even when they fail.
  std::filesystem::permissions(rig.unit.settingsFile, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

}  // namespace
}  // namespace razezi::test
