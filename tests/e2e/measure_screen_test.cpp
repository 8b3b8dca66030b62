// The Measure menu on a real X server, as a user works it: a dark, a
// reference and the absorbance of the virtual instrument's absorber, taken
// with the keyboard and exported to CSV, against the absorber's formula.
//
// With RAZEZI_ABSORBANCE_SCREENSHOT=<file.png> set, the test also saves the
// window showing the absorbance with its axes there
// (docs/images/absorbance.png is made so).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "absorbance_check.h"
#include "platform/utf8_path.h"
#include "screen_session.h"
#include "temp_dir.h"

namespace razezi::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char MainTitle[] = "RaZezi";

// The file under `folder`, at any depth, named `name`.
std::optional<std::filesystem::path> FindFile(const std::filesystem::path& folder,
                                              const std::string& name) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (Utf8FromPath(it->path().filename()) == name) return it->path();
  }
  return std::nullopt;
}

class MeasureOnScreen : public testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      ASSERT_TRUE(OnPath(tool)) << tool << " is not installed: tools/install-deps installs it";
    }
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    scene("lamp");
    setenv("RAZEZI_SIM_SCENE", sceneFile().c_str(), 1);
  }
  void TearDown() override { unsetenv("RAZEZI_SIM_SCENE"); }

  std::filesystem::path sceneFile() const { return dir.path() / "scene.txt"; }
  // What the instrument sees from its next exposure on; the one under way
  // is let finish, so that no scan of the old scene is taken for the new.
  void scene(const std::string& name) {
    std::ofstream(sceneFile(), std::ios::binary) << name << '\n';
    std::this_thread::sleep_for(400ms);
  }
  void hands(const std::vector<std::string>& arguments) {
    ASSERT_TRUE(RunTool(arguments, x.name()).succeeded()) << arguments.front() << " failed";
  }
  bool awaitWindow(const std::string& title, XWindow& found) {
    return AwaitProgramWindow(
        x.name(), [&title](const XWindow& w) { return w.name == title; }, found, 30s);
  }
  // Without a window manager nothing gives the main window the keyboard
  // back after a box: a click on its status line does, as a person would.
  void focusMain() {
    hands({"xdotool", "mousemove", std::to_string(main.x + main.width / 2),
           std::to_string(main.y + main.height - 6), "click", "1"});
  }
  // The program's windows as the X server has them, for a failure's message:
  // a box left open, or no window at all (the program ended).
  std::string Listed() const {
    std::string list;
    for (const XWindow& w : ProgramWindows(x.name())) {
      list += "\n  " + w.id + " \"" + w.name + "\" at " + std::to_string(w.x) + "," +
              std::to_string(w.y) + " " + std::to_string(w.width) + "x" + std::to_string(w.height);
    }
    return list.empty() ? "\n  none" : list;
  }
  // Alt and the menu's key, then the item's.
  void menu(const std::string& menuKey, const std::string& itemKey) {
    // The item's key only once the menu is open: on a loaded machine it
    // would otherwise reach the window. A window too busy for Alt gets it
    // again.
    XWindow popup;
    ASSERT_TRUE(ActUntilWindow(
        x.name(),
        [&] {
          focusMain();
          hands({"xdotool", "key", "alt+" + menuKey});
        },
        [&] {
          hands({"xdotool", "key", "Escape"});
        },
        [this](const XWindow& w) { return w.id != main.id && w.name != MainTitle; }, popup, 30s,
        5s))
        << "Alt+" << menuKey << " opened no menu; the program's windows:" << Listed();
    hands({"xdotool", "key", itemKey});
  }
  // Types `text` into the box titled `title` and presses Enter.
  void answer(const std::string& title, const std::string& text) {
    XWindow box;
    ASSERT_TRUE(awaitWindow(title, box)) << "no box " << title;
    hands({"xdotool", "key", "ctrl+a"});
    hands({"xdotool", "type", "--delay", "20", text});
    hands({"xdotool", "key", "Return"});
    ASSERT_TRUE(Eventually(
        [&] {
          return !FindProgramWindow(x.name(), [&](const XWindow& w) { return w.name == title; });
        },
        10s))
        << title << " stayed open";
  }
  bool awaitFile(const std::string& name, std::chrono::milliseconds bound = 60s) {
    return Eventually([&] { return FindFile(dir.path() / "config", name).has_value(); }, bound);
  }

  VirtualDisplay x{SessionScreen};
  test::TempDir dir;
  XWindow main;
};

TEST_F(MeasureOnScreen, DarkReferenceAndAbsorbanceOfTheAbsorberMatchItsFormula) {
  ScreenProgram program(dir.path(), x.name());
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(awaitWindow(MainTitle, main))
      << "the main window did not appear; the program's stderr:\n"
      << FileContents(program.stderrFile());
  ASSERT_TRUE(program.await([&] {
    const std::vector<std::string> calls = program.calls();
    return std::count(calls.begin(), calls.end(), "DriverReadScan(1)") > 3;
  })) << "no scans";

  menu("m", "s");
  answer("Average Scans", "32");

  scene("dark");
  menu("m", "d");
  ASSERT_TRUE(awaitFile("dark.csv")) << "Take Dark kept nothing";
  scene("blank");
  menu("m", "r");
  ASSERT_TRUE(awaitFile("reference.csv")) << "Take Reference kept nothing";
  scene("sample");
  menu("m", "a");
  // The block under way may hold scans of the blank: the next is the
  // sample's alone.
  std::this_thread::sleep_for(9s);
  if (const char* shot = std::getenv("RAZEZI_ABSORBANCE_SCREENSHOT");
      shot != nullptr && *shot != '\0') {
    hands({"import", "-silent", "-window", main.id, std::string("png:") + shot});
  }

  const std::filesystem::path exported = dir.path() / "absorbance.csv";
  menu("f", "t");
  answer("Export Spectrum", exported.string());
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(exported); }, 20s))
      << "Export Spectrum wrote nothing";

  const auto rows = SpectrumRows(exported);
  ASSERT_EQ(rows.size(), 2051u);
  EXPECT_TRUE(FlaggedInRange(rows).empty()) << FlaggedInRange(rows).front();
  for (const BandReading& band : ReadBands(rows)) {
    EXPECT_TRUE(band.within()) << "the band at " << band.peakNm << " nm reads " << band.measured
                               << ", the formula " << band.expected;
    RecordProperty(
        "absorbance_at_" + std::to_string(static_cast<int>(band.peakNm)) + "_nm",
        std::to_string(band.measured) + " (formula " + std::to_string(band.expected) + ")");
  }
}

// A dark taken at 100 ms serves no sample at 50 ms: the mode showing falls
// back to Counts, and choosing it again is refused in a box.
TEST_F(MeasureOnScreen, ADarkOfAnotherScanTimeIsRefused) {
  ScreenProgram program(dir.path(), x.name());
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(awaitWindow(MainTitle, main))
      << "the main window did not appear; the program's stderr:\n"
      << FileContents(program.stderrFile());

  scene("dark");
  menu("m", "d");
  ASSERT_TRUE(awaitFile("dark.csv")) << "Take Dark kept nothing";
  menu("m", "o");
  std::this_thread::sleep_for(500ms);
  ASSERT_FALSE(FindProgramWindow(x.name(), [&](const XWindow& w) {
    return w.name == MainTitle && w.id != main.id;
  })) << "Dark-corrected was refused at the dark's own scan time";

  menu("s", "t");
  answer("Scan Time", "50");
  ASSERT_TRUE(program.await([&] {
    const std::vector<std::string> calls = program.calls();
    return std::count(calls.begin(), calls.end(), "DriverSetScanTime(50)") > 0;
  })) << "the scan time did not change";
  std::this_thread::sleep_for(1s);

  // What shows is Counts again: the export has no column of the dark.
  const std::filesystem::path exported = dir.path() / "fallback.csv";
  menu("f", "t");
  answer("Export Spectrum", exported.string());
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(exported); }, 20s));
  std::string columns;
  std::ifstream in(exported, std::ios::binary);
  while (std::getline(in, columns) && columns.starts_with("#")) {
  }
  EXPECT_EQ(columns, "pixel,wavelength_nm,counts,max_counts,flag");

  menu("m", "o");
  XWindow box;
  EXPECT_TRUE(AwaitProgramWindow(
      x.name(), [&](const XWindow& w) { return w.name == MainTitle && w.id != main.id; }, box, 10s))
      << "choosing Dark-corrected again was not refused";
}

}  // namespace
}  // namespace razezi::e2e
