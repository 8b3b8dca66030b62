#include "app/window_behaviour.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "../datafiles/capture_rig.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"

namespace razezi::test {
namespace {

using ::testing::ElementsAre;

// The window as a toolkit draws it: what the behaviour asked it to show.
class RecordedView final : public WindowView {
public:
  void showDrawing() override { ++drawings; }
  void showAwaitingArming(bool awaiting) override { armingShown = awaiting; }
  void showStatus(const StatusTexts& texts) override { status = texts; }
  void showMenuMark(std::size_t item, bool marked) override {
    marks[item] = marked;
    ++markCalls;
  }
  void showMenuText(std::size_t item, std::string_view text) override {
    texts[item] = std::string(text);
    ++textCalls;
  }
  std::optional<WindowPlace> place() const override { return placeNow; }

  int drawings = 0;
  bool armingShown = false;
  StatusTexts status;
  std::map<std::size_t, bool> marks;  // by index in the menu table
  int markCalls = 0;
  std::map<std::size_t, std::string> texts;  // by index in the menu table
  int textCalls = 0;
  std::optional<WindowPlace> placeNow;  // the window's place as its toolkit tells it
};

struct WindowRig : CaptureRig {
  WindowRig() { journal.entries.clear(); }
  long count(const std::string& entry) const {
    return std::count(journal.entries.begin(), journal.entries.end(), entry);
  }

  RecordedView view;
  WindowBehaviour behaviour{form, view};
};

// A rig whose instrument is not open yet: the window has not been activated.
struct UnopenedRig : TestRig {
  long count(const std::string& entry) const {
    return std::count(journal.entries.begin(), journal.entries.end(), entry);
  }
  RecordedView view;
  WindowBehaviour behaviour{form, view};
};

TEST(WindowBehaviour, ActivationsBeforeTheQueuedFirstCountForNothing) {
  UnopenedRig rig;
  EXPECT_TRUE(rig.behaviour.shown());
  EXPECT_FALSE(rig.behaviour.shown()) << "only the first showing queues the first activation";

  // The window system may activate the window while it is being shown.
  rig.behaviour.activated();
  EXPECT_EQ(rig.count("DriverOpen()"), 0) << "the start-up ran before the window was on screen";

  rig.behaviour.firstActivationDue();
  EXPECT_EQ(rig.count("DriverOpen()"), 1);
  EXPECT_EQ(rig.count("Timer1.setInterval(4)"), 1);

  // A second notice of the same activation is no new one; a new activation
  // after losing it is, and opens nothing.
  rig.behaviour.activated();
  EXPECT_EQ(rig.count("Timer1.setInterval(4)"), 1);
  rig.behaviour.deactivated();
  rig.behaviour.activated();
  EXPECT_EQ(rig.count("Timer1.setInterval(4)"), 2);
  EXPECT_EQ(rig.count("DriverOpen()"), 1);
}

TEST(WindowBehaviour, FirstActivationAfterAnEarlierOneDoesNotActivateAgain) {
  UnopenedRig rig;
  rig.behaviour.firstActivationDue();
  rig.behaviour.deactivated();
  rig.behaviour.firstActivationDue();  // a second showing's queued call, had there been one
  rig.behaviour.activated();
  EXPECT_EQ(rig.count("DriverOpen()"), 1);
}

struct CloseCase {
  const char* name;
  CloseOrigin origin;
  bool working;
  bool closes;
};

class WindowClosing : public ::testing::TestWithParam<CloseCase> {};

// Qt refused the user's close while a conversion ran and Win32 let it
// through; both now ask the same rule.
TEST_P(WindowClosing, UserCloseIsRefusedWhileWorkRuns) {
  const CloseCase& c = GetParam();
  WindowRig rig;
  bool closes = false;
  if (c.working) {
    const WindowBehaviour::Work work(rig.behaviour, [] {});
    closes = rig.behaviour.closeRequested(c.origin);
  } else {
    closes = rig.behaviour.closeRequested(c.origin);
  }
  EXPECT_EQ(closes, c.closes);
  EXPECT_EQ(rig.count("DriverClose()"), c.closes ? 1 : 0);
  EXPECT_EQ(rig.platform.terminateRequested(), c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    WindowBehaviour, WindowClosing,
    ::testing::Values(CloseCase{"UserIdle", CloseOrigin::User, false, true},
                      CloseCase{"ProgramIdle", CloseOrigin::Program, false, true},
                      CloseCase{"UserWorking", CloseOrigin::User, true, false},
                      // a failure in a tick during the work still ends the program
                      CloseCase{"ProgramWorking", CloseOrigin::Program, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowBehaviour, WhileWorkRunsOnlyThePointersMovementIsTaken) {
  WindowRig rig;
  const UserInput inputs[] = {
      UserInput::PointerMovement, UserInput::PointerButton, UserInput::Key,  UserInput::Wheel,
      UserInput::ContextMenu,     UserInput::Touch,         UserInput::Close};
  for (const UserInput input : inputs) {
    EXPECT_TRUE(rig.behaviour.takes(input)) << static_cast<int>(input);
  }
  {
    const WindowBehaviour::Work work(rig.behaviour, [] {});
    for (const UserInput input : inputs) {
      EXPECT_EQ(rig.behaviour.takes(input), input == UserInput::PointerMovement)
          << static_cast<int>(input);
    }
  }
  EXPECT_TRUE(rig.behaviour.takes(UserInput::Key)) << "the work's end gives the input back";
}

TEST(WindowBehaviour, TheSessionsEndWaitsForTheRunningWorkFirst) {
  WindowRig rig;
  rig.behaviour.sessionEnding();  // nothing runs: nothing to wait for
  EXPECT_EQ(rig.behaviour.exitStatus(EXIT_SUCCESS), EXIT_SUCCESS);

  std::vector<std::string> waited;
  {
    const WindowBehaviour::Work work(rig.behaviour, [&] { waited.push_back("work"); });
    rig.behaviour.sessionEnding();
  }
  EXPECT_THAT(waited, ElementsAre("work"));
  EXPECT_EQ(rig.behaviour.exitStatus(EXIT_SUCCESS), EXIT_SUCCESS);
}

TEST(WindowBehaviour, WorkThatFailedAtTheSessionsEndEndsTheProgramAsAFailure) {
  WindowRig rig;
  const WindowBehaviour::Work work(rig.behaviour, [] { throw IoError("Disk full"); });
  testing::internal::CaptureStderr();
  rig.behaviour.sessionEnding();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "razezi: Disk full\n");
  EXPECT_EQ(rig.behaviour.exitStatus(EXIT_SUCCESS), EXIT_FAILURE);
}

TEST(WindowBehaviour, AFailureThatEscapesTheFormEndsTheProgramAsAFailure) {
  WindowRig rig;
  testing::internal::CaptureStderr();
  rig.behaviour.run([] { throw std::runtime_error("no window"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "razezi: no window\n");
  EXPECT_TRUE(rig.behaviour.failed());
  EXPECT_TRUE(rig.platform.terminateRequested());
  EXPECT_EQ(rig.behaviour.exitStatus(EXIT_SUCCESS), EXIT_FAILURE);
}

TEST(WindowBehaviour, ExitStatusIsTheLoopsUnlessTheProgramEndedByAFailure) {
  WindowRig rig;
  EXPECT_EQ(rig.behaviour.exitStatus(EXIT_SUCCESS), EXIT_SUCCESS);
  EXPECT_EQ(rig.behaviour.exitStatus(3), 3);
  rig.unit.EndedByFailure = true;
  EXPECT_EQ(rig.behaviour.exitStatus(EXIT_SUCCESS), EXIT_FAILURE);
}

TEST(WindowBehaviour, EveryEventShowsTheDrawingTheArmingAndTheStatus) {
  WindowRig rig;
  rig.driver.queueScan(Filled(100));
  rig.behaviour.tick();
  EXPECT_EQ(rig.view.drawings, 1);
  EXPECT_FALSE(rig.view.armingShown);
  // The pointer over the plot reads the scan; leaving it clears the reading.
  rig.behaviour.pointerAt(300, 150);
  EXPECT_THAT(rig.view.status.pointer, ::testing::StartsWith("Pixel "));
  rig.behaviour.pointerLeft();
  EXPECT_EQ(rig.view.status.pointer, "");
  EXPECT_EQ(rig.view.drawings, 3);
}

// A form with states to mark, in place of the program's own: one item with
// a check mark and a choice of two radio items, one of which refuses to be
// chosen, as a mode refuses without what it needs.
struct MarkedForm : TForm1 {
  using TForm1::TForm1;
  bool checked = false;
  bool second = false;
  bool Checked() const { return checked; }
  bool FirstChosen() const { return !second; }
  bool SecondChosen() const { return second; }
  void Toggle() { checked = !checked; }
  void ChooseFirst() { second = false; }
  void ChooseSecondRefused() {}
};

template <typename Member>
auto OfForm(Member MarkedForm::*member) {
  return static_cast<Member TForm1::*>(member);
}

const MenuItem MarkedMenu[] = {
    {"&File", "&Exit", &TForm1::Exit1Click},
    {"&View", "Checked", OfForm(&MarkedForm::Toggle), MenuMark::Check,
     OfForm(&MarkedForm::Checked)},
    {"&View", "First", OfForm(&MarkedForm::ChooseFirst), MenuMark::Radio,
     OfForm(&MarkedForm::FirstChosen)},
    {"&View", "Second", OfForm(&MarkedForm::ChooseSecondRefused), MenuMark::Radio,
     OfForm(&MarkedForm::SecondChosen)},
};

TEST(WindowBehaviour, MenuMarksFollowTheFormAfterEveryEvent) {
  TestRig rig;
  MarkedForm form{rig.unit};
  RecordedView view;
  WindowBehaviour behaviour{form, view, MarkedMenu};

  behaviour.command(MarkedMenu[1].handler);
  EXPECT_EQ(view.marks, (std::map<std::size_t, bool>{{1, true}, {2, true}, {3, false}}))
      << "an item without a mark was asked about, or a mark is wrong";
  EXPECT_EQ(view.markCalls, 3);

  // A state changed by the program, not by a command, shows at the next tick.
  form.second = true;
  behaviour.tick();
  EXPECT_EQ(view.marks, (std::map<std::size_t, bool>{{1, true}, {2, false}, {3, true}}));
}

// A toolkit moves a radio item's dot, or toggles a check, as the user picks
// it; a handler that refuses the choice must see the old mark shown again.
TEST(WindowBehaviour, MarkMovedByTheToolkitIsPutBackWhenTheChoiceIsRefused) {
  TestRig rig;
  MarkedForm form{rig.unit};
  RecordedView view;
  WindowBehaviour behaviour{form, view, MarkedMenu};
  behaviour.tick();

  view.marks[2] = false;
  view.marks[3] = true;
  behaviour.command(MarkedMenu[3].handler);
  EXPECT_EQ(view.marks, (std::map<std::size_t, bool>{{1, false}, {2, true}, {3, false}}));
}

// A form whose item's caption tells a state, in place of the program's own.
struct CaptionedForm : TForm1 {
  using TForm1::TForm1;
  int taken = 0;
  std::string Taken() const {
    return taken == 0 ? "Nothing taken" : "Taken " + std::to_string(taken);
  }
};

const MenuItem CaptionedMenu[] = {
    {"&File", "&Exit", &TForm1::Exit1Click},
    {"&View", "Nothing taken", nullptr, MenuMark::None, nullptr,
     static_cast<std::string (TForm1::*)() const>(&CaptionedForm::Taken)},
};

// A caption follows the form after every event, told to the window only
// when it changes: a menu rewritten at every tick would flicker while open.
TEST(WindowBehaviour, MenuCaptionsFollowTheFormAndAreToldOnlyWhenTheyChange) {
  TestRig rig;
  CaptionedForm form{rig.unit};
  RecordedView view;
  WindowBehaviour behaviour{form, view, CaptionedMenu};
  behaviour.tick();
  EXPECT_EQ(view.textCalls, 0) << "the caption the window was built with was told again";

  form.taken = 3;
  behaviour.tick();
  behaviour.tick();
  EXPECT_EQ(view.texts, (std::map<std::size_t, std::string>{{1, "Taken 3"}}));
  EXPECT_EQ(view.textCalls, 1);

  form.taken = 0;
  behaviour.paint();
  EXPECT_EQ(view.texts[1], "Nothing taken");
  EXPECT_EQ(view.textCalls, 2);
}

// The windows show a mark exactly for the items that say when it is set: an
// item with a mark and no predicate would never show its state, one with a
// predicate and no mark would be asked for nothing.
TEST(WindowBehaviour, EveryItemOfTheMenuWithAMarkSaysWhenItIsSet) {
  for (const MenuItem& item : MainMenu1) {
    EXPECT_EQ(item.mark == MenuMark::None, item.marked == nullptr) << item.caption;
    // An item that only informs says something that changes.
    if (item.handler == nullptr) {
      EXPECT_NE(item.text, nullptr) << item.caption;
    }
  }
}

// The naming rule changes the name typed (a last digit gives way to the
// channel's): the status line names the file written, from its creation
// until the series ends.
TEST(WindowBehaviour, TheStatusLineNamesTheFileOfTheSeries) {
  WindowRig rig;
  EXPECT_EQ(rig.behaviour.statusTexts().series, "");
  std::string whileAsked;
  rig.answer("2", "0", "10");
  rig.platform.script(Answer::Save(rig.file("buffer pH7.4")));
  rig.platform.script(
      Answer::Press(Button::Yes).during([&] { whileAsked = rig.behaviour.statusTexts().series; }));
  rig.behaviour.command(&TForm1::SaveEP1Click);
  EXPECT_EQ(whileAsked, "Ready to record buffer pH7.1");
  EXPECT_EQ(rig.view.status.series, "Recording buffer pH7.1: Episode 0 of 2: recording");

  rig.scan(1);
  EXPECT_THAT(rig.behaviour.statusTexts().series,
              ::testing::StartsWith("Recording buffer pH7.1: Episode 1 of 2: next in "));
  rig.ok();
  for (int scan = 2; rig.unit.EpisodicActive && scan < 20; ++scan) rig.scan(scan);
  ASSERT_FALSE(rig.unit.EpisodicActive);
  EXPECT_EQ(rig.behaviour.statusTexts().series, "") << "the series is over";
}

// A window cuts the line's part at its width: what the measurement says
// leads, and the notice of the last command, the least of it, comes last.
TEST(WindowBehaviour, TheStatusLinePutsTheMeasurementBeforeTheNoticeOfTheLastCommand) {
  WindowRig rig;
  rig.platform.script(Answer::Type("400"));
  rig.behaviour.command(&TForm1::ScanTime1Click);
  EXPECT_EQ(rig.view.status.series, "Scan time 400 ms");

  rig.platform.script(Answer::Type("10"));
  rig.behaviour.command(&TForm1::AverageScans1Click);
  rig.behaviour.command(&TForm1::TakeReference1Click);
  rig.platform.script(Answer::Type("100"));
  rig.behaviour.command(&TForm1::ScanTime1Click);
  EXPECT_EQ(rig.view.status.series,
            "Taking reference again at 100 ms: 0 of 10 scans; Scan time 100 ms");
}

TEST(WindowBehaviour, TheStatusLineForgetsAFileThatTheOperatorDidNotStart) {
  WindowRig rig;
  rig.answer("2", "0", "10");
  rig.platform.script(Answer::Save(rig.file("run")));
  rig.platform.script(Answer::Press(Button::Cancel));
  rig.behaviour.command(&TForm1::SaveEP1Click);
  EXPECT_EQ(rig.view.status.series, "");
}

TEST(WindowBehaviour, EnteringTheFolderOfAChosenFile) {
  const std::filesystem::path before = std::filesystem::current_path();
  TempDir dir;
  const std::filesystem::path folder = dir / PathFromUtf8("Zo\xc3\xab");
  std::filesystem::create_directory(folder);
  EnterFolderOf(Utf8FromPath(folder / "run.EP1"));
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), folder));
  std::filesystem::current_path(before);

  const std::string missing = Utf8FromPath(dir / "gone");
  try {
    EnterFolderOf(missing + "/run.EP1");
    ADD_FAILURE() << "entered a missing folder";
  } catch (const IoError& failure) {
    EXPECT_EQ(std::string(failure.what()), "Cannot change to folder " + missing);
  }
  EXPECT_EQ(std::filesystem::current_path(), before);
}

}  // namespace
}  // namespace razezi::test
