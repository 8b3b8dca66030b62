#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/measuring.h"
#include "app/main_menu.h"
#include "app/window_behaviour.h"
#include "app/window_place.h"
#include "measurement/utc_time.h"
#include "temp_dir.h"
#include "test_rig.h"

namespace razezi::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Scan Flat(float counts) {
  Scan scan;
  scan.fill(counts);
  return scan;
}

// Where a window goes without the settings file's word, as the Qt window
// puts it.
constexpr WindowPlace Standard{200, 108, 580, 358};
constexpr WindowPlace Screen{0, 0, 1920, 1040};

// The index of the item with `caption` in the menu table.
std::size_t MenuIndex(std::string_view caption) {
  for (std::size_t i = 0; i < std::size(MainMenu1); ++i) {
    if (MainMenu1[i].caption == caption) return i;
  }
  throw std::logic_error("no such item");
}

// What a toolkit's window shows of the menu, and where it stands.
class MenuView final : public WindowView {
public:
  void showDrawing() override {}
  void showAwaitingArming(bool) override {}
  void showStatus(const StatusTexts&) override {}
  void showMenuMark(std::size_t, bool) override {}
  void showMenuText(std::size_t item, std::string_view text) override {
    texts[item] = std::string(text);
  }
  std::optional<WindowPlace> place() const override { return placeNow; }

  std::map<std::size_t, std::string> texts;  // by index in the menu table
  std::optional<WindowPlace> placeNow = Standard;
};

// One start of the program in its window on the scripted instrument, its
// settings file `settings`, which the starts of a test share; the window
// asks where to go before it shows, as both windows do.
struct Session {
  explicit Session(const std::filesystem::path& settings) : rig(settings) {
    rig.driver.setInstrumentName("Virtual instrument");
    startPlace = behaviour.startPlace(Standard, std::span(&Screen, 1));
    behaviour.firstActivationDue();
  }
  MeasurementState& state() { return *rig.unit.measurement; }
  void scan(float counts, int scans = 1) {
    for (int i = 0; i < scans; ++i) rig.driver.queueScan(Flat(counts));
    for (int i = 0; i < scans; ++i) behaviour.tick();
  }
  void answer(void (TForm1::*handler)(), std::string typed) {
    rig.platform.script(Answer::Type(std::move(typed)));
    behaviour.command(handler);
  }
  void takeDarkAndReference() {
    behaviour.command(&TForm1::TakeDark1Click);
    scan(100, rig.unit.measurement->averaged);
    behaviour.command(&TForm1::TakeReference1Click);
    scan(2000, rig.unit.measurement->averaged);
  }
  void close() { behaviour.closeRequested(CloseOrigin::User); }
  std::string menuText(std::string_view caption) {
    const std::size_t item = MenuIndex(caption);
    return view.texts.count(item) != 0 ? view.texts[item] : std::string(caption);
  }

  TestRig rig;
  MenuView view;
  WindowBehaviour behaviour{rig.form, view};
  WindowPlace startPlace;
};

class SessionSettings : public testing::Test {
protected:
  void write(std::string_view content) {
    std::ofstream file(settings, std::ios::binary);
    file << content;
  }

  TempDir home;
  std::filesystem::path settings = home / "RAZezi.ini";
};

TEST_F(SessionSettings, TheModeNKAndTheWindowsPlaceComeBackAtTheNextStart) {
  write("[Cal]\r\nc4=7\r\n");
  {
    Session first(settings);
    first.answer(&TForm1::AverageScans1Click, "16");
    first.takeDarkAndReference();
    first.behaviour.command(&TForm1::Absorbance1Click);
    first.answer(&TForm1::Smoothing1Click, "3");
    first.view.placeNow = WindowPlace{640, 300, 800, 500};
    first.close();
  }
  EXPECT_THAT(Contents(settings), HasSubstr("[Session]\r\n"));

  Session next(settings);
  EXPECT_EQ(next.state().mode, DisplayMode::Absorbance);
  EXPECT_EQ(next.state().averaged, 16);
  EXPECT_EQ(next.state().smoothing, 3);
  EXPECT_EQ(next.startPlace, (WindowPlace{640, 300, 800, 500}));
  EXPECT_EQ(MeasurementStatusText(next.rig.unit), "");
  EXPECT_TRUE(next.rig.platform.messageTexts().empty());
}

// Whatever the user did, a setting left at what the file gave (or at its
// default, where the file gives none) writes nothing: the file keeps every
// byte, its odd line ends and comments included.
TEST_F(SessionSettings, AFileWhoseSettingsNoneChangedStaysByteForByte) {
  const std::string files[] = {
      "[Cal]\nc4=7\n; kept by hand\n",
      "[Cal]\r\nc4=7\r\n[Session]\r\nMode=Counts\r\nScans=1\r\nSmoothing=0\r\n",
      "[session]\nscans = 8\nWindowLeft=200\n[Cal]\r\nc4=7",
  };
  for (const std::string& content : files) {
    write(content);
    {
      Session session(settings);
      const int scans = session.state().averaged;
      session.answer(&TForm1::AverageScans1Click, std::to_string(scans));
      session.answer(&TForm1::Smoothing1Click, "0");
      session.behaviour.command(&TForm1::Counts1Click);
      session.rig.platform.script(Answer::CancelInput());
      session.behaviour.command(&TForm1::AverageScans1Click);
      session.close();
    }
    EXPECT_EQ(Contents(settings), content);
  }
}

TEST_F(SessionSettings, OnlyTheKeyThatChangedIsWritten) {
  write("[Cal]\r\nc4=7\r\n");
  {
    Session session(settings);
    session.answer(&TForm1::Smoothing1Click, "5");
    session.view.placeNow = WindowPlace{Standard.left, Standard.top, 700, Standard.height};
    session.close();
  }
  EXPECT_EQ(Contents(settings), "[Cal]\r\nc4=7\r\n[Session]\r\nSmoothing=5\r\nWindowWidth=700\r\n");
}

// A window closed by a failure keeps nothing of its place: the failure may
// come from the settings file itself.
TEST_F(SessionSettings, AWindowClosedByAFailureWritesNothing) {
  const std::string content = "[Cal]\r\nc4=7\r\n";
  write(content);
  {
    Session session(settings);
    session.view.placeNow = WindowPlace{640, 300, 800, 500};
    session.rig.platform.script(Answer::Press(Button::Ok));
    session.rig.form.AppException(std::runtime_error("the instrument is gone"));
    session.behaviour.closeRequested(CloseOrigin::Program);
  }
  EXPECT_EQ(Contents(settings), content);
}

// A mode whose dark or reference is missing, or was taken at another scan
// time than the one the program starts with, falls back to Counts at start
// as it does when the scan time changes: the status line says why, and no
// box stops the start.
TEST_F(SessionSettings, AModeThatCannotServeAtStartFallsBackToCountsSayingWhy) {
  struct Case {
    bool takeFirst;
    const char* scanTime;  // [Acquisition] ScanTimeMs of the next start
    const char* status;
  } cases[] = {
      {false, "100",
       "Showing Counts: Absorbance needs a dark and a reference: take them first with Measure > "
       "Take Dark and Measure > Take Reference."},
      {true, "250", "Showing Counts: the dark and reference were taken at 100 ms"},
      {true, "100", ""},
  };
  for (const Case& c : cases) {
    write("[Cal]\r\nc4=7\r\n");
    std::filesystem::remove(home / "dark.csv");
    std::filesystem::remove(home / "reference.csv");
    {
      Session first(settings);
      if (c.takeFirst) {
        first.takeDarkAndReference();
      } else {
        first.rig.platform.script(Answer::Press(Button::Ok));
      }
      first.behaviour.command(&TForm1::Absorbance1Click);
    }
    // The refused choice leaves Counts, and so writes nothing: the file
    // says what an earlier session chose.
    std::ofstream(settings, std::ios::binary | std::ios::app)
        << "[Session]\r\nMode=Absorbance\r\n[Acquisition]\r\nScanTimeMs=" << c.scanTime << "\r\n";

    Session next(settings);
    EXPECT_EQ(next.state().mode, *c.status == '\0' ? DisplayMode::Absorbance : DisplayMode::Counts);
    EXPECT_EQ(MeasurementStatusText(next.rig.unit), c.status);
    EXPECT_TRUE(next.rig.platform.messageTexts().empty());
    EXPECT_FALSE(next.rig.unit.DeviceClosed);
  }
}

// A value the program cannot take is passed over for the default: the
// start goes on as if the key were missing, and writes nothing.
TEST_F(SessionSettings, AValueThatIsNotValidGivesTheDefaultWithoutAFailure) {
  const char* files[] = {
      "[Session]\r\nMode=Absorbence\r\n",
      "[Session]\r\nScans=0\r\n",
      "[Session]\r\nScans=1001\r\n",
      "[Session]\r\nScans=many\r\n",
      "[Session]\r\nSmoothing=51\r\n",
      "[Session]\r\nSmoothing=-1\r\n",
      "[Session]\r\nWindowWidth=100\r\nWindowHeight=99\r\n",
      "[Session]\r\nWindowLeft=left\r\nWindowTop=\r\n",
  };
  for (const char* content : files) {
    write(std::string("[Cal]\r\nc4=7\r\n") + content);
    Session session(settings);
    EXPECT_EQ(session.state().mode, DisplayMode::Counts) << content;
    EXPECT_EQ(session.state().averaged, 1) << content;
    EXPECT_EQ(session.state().smoothing, 0) << content;
    EXPECT_EQ(session.startPlace, Standard) << content;
    EXPECT_TRUE(session.rig.platform.messageTexts().empty()) << content;
    EXPECT_FALSE(session.rig.unit.DeviceClosed) << content;
  }
}

TEST(WindowPlaceOnScreen, APlaceOffEveryScreenMovesOntoTheFirst) {
  const WindowPlace screens[] = {{0, 0, 1920, 1040}, {1920, 0, 1280, 984}};
  struct Case {
    WindowPlace kept, shown;
  } cases[] = {
      {{640, 300, 800, 500}, {640, 300, 800, 500}},    // on the first screen
      {{2000, 100, 800, 500}, {2000, 100, 800, 500}},  // on the second
      {{1800, 100, 800, 500}, {1800, 100, 800, 500}},  // across both
      {{3300, 100, 800, 500}, {1120, 100, 800, 500}},  // right of both
      {{-790, 100, 800, 500}, {0, 100, 800, 500}},     // its title bar 10 pixels in
      {{-700, 100, 800, 500}, {-700, 100, 800, 500}},  // 100 pixels in
      {{400, -30, 800, 500}, {400, 0, 800, 500}},      // its title bar above
      {{400, 1035, 800, 500}, {400, 1035, 800, 500}},  // its title bar at the bottom
      {{400, 5000, 800, 500}, {400, 540, 800, 500}},   // far below
      {{5000, 5000, 2500, 1200}, {0, 0, 2500, 1200}},  // larger than the screen
  };
  for (const Case& c : cases) {
    const WindowPlace shown = OnScreen(c.kept, screens);
    EXPECT_EQ(shown, c.shown) << c.kept.left << ", " << c.kept.top;
  }
}

// The Measure menu tells the dark and reference in force under their Take
// items, in both windows alike: its time today, its date too from an earlier
// day, as the platform's clock tells local time.
TEST_F(SessionSettings, TheMeasureMenuNamesTheDarkAndReferenceInForce) {
  write("[Cal]\r\nc4=7\r\n");
  Session session(settings);
  EXPECT_EQ(session.menuText("No dark in force"), "No dark in force");
  EXPECT_EQ(session.menuText("No reference in force"), "No reference in force");

  session.rig.platform.clock.set(VirtualClock::At(2024, 1, 15, 9, 14, 30));
  session.answer(&TForm1::AverageScans1Click, "4");
  session.takeDarkAndReference();
  EXPECT_EQ(session.menuText("No dark in force"), "Dark in force: 09:14, 100 ms, N 4");
  EXPECT_EQ(session.menuText("No reference in force"), "Reference in force: 09:14, 100 ms, N 4");

  // The dark of yesterday, as a start would have loaded it.
  StoredSpectrum& dark = *session.state().dark;
  dark.settings.takenUtc = UtcTimeText(*UtcTimeFromText(dark.settings.takenUtc) - 24h);
  session.behaviour.tick();
  EXPECT_EQ(session.menuText("No dark in force"), "Dark in force: 2024-01-14 09:14, 100 ms, N 4");
  EXPECT_EQ(session.menuText("No reference in force"), "Reference in force: 09:14, 100 ms, N 4");

  session.behaviour.command(&TForm1::ClearDarkAndReference1Click);
  EXPECT_EQ(session.menuText("No dark in force"), "No dark in force");
  EXPECT_EQ(session.menuText("No reference in force"), "No reference in force");
}

}  // namespace
}  // namespace razezi::test
