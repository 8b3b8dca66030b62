// The program binary on a real X server, used with the mouse and the keyboard
// through xdotool and looked at through screen captures: what a user sees.
//
// With RAZEZI_SCREENSHOT=<file.png> set, the test also saves the live window
// there, the pointer on the Hg 546.1 nm line (docs/images/window.png is made
// so).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "screen_session.h"
#include "temp_dir.h"

namespace razezi::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int ClientWidth = 528;
constexpr int PlotPixels = 2050;
constexpr Rgb Gray{128, 128, 128};
constexpr Rgb Blue{0, 0, 255};
constexpr char MainTitle[] = "RaZezi";
constexpr char CountCaption[] = "Select number of Episodes (1=Continuous)";

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = 30s) {
  return razezi::e2e::Eventually(done, bound);
}

// The pixel whose wavelength on the built-in calibration lies nearest `nm`.
int PixelOf(double nm) {
  const auto at = [](int p) { return 337.6 + 0.34536 * p + 0.000032 * p * p; };
  int nearest = 0;
  for (int p = 0; p <= PlotPixels; ++p) {
    if (std::fabs(at(p) - nm) < std::fabs(at(nearest) - nm)) nearest = p;
  }
  return nearest;
}

// Where the client area lies on the screen, found by its gray frames: the
// outline around the client area and the plot frame inside it.
struct PlotOnScreen {
  int left = 0, top = 0;  // the client area's origin
  int leftMargin = 0;
  int baseline = 0;  // client row of a count of 0

  int columnOf(int pixel) const {
    const auto scale =
        static_cast<float>(static_cast<long double>(ClientWidth - leftMargin - 1) / PlotPixels);
    return left + static_cast<int>(std::floor(pixel * static_cast<double>(scale))) + leftMargin;
  }
  // How high the trace rises in screen column x, in rows above the baseline.
  int riseAt(const Picture& screen, int x) const {
    for (int y = top; y <= top + baseline; ++y) {
      if (screen.at(x, y) == Blue) return top + baseline - y;
    }
    return -1;
  }
};

std::optional<PlotOnScreen> LocatePlot(const Picture& screen, const XWindow& main) {
  PlotOnScreen plot;
  plot.left = main.x;
  const int probe = main.x + 100;
  int y = main.y;
  while (y < main.y + main.height && screen.contains(probe, y) && !(screen.at(probe, y) == Gray)) {
    ++y;
  }
  if (y >= main.y + main.height || !screen.contains(probe, y)) return std::nullopt;
  plot.top = y;
  int x = plot.left + 1;
  while (x < plot.left + 100 && !(screen.at(x, plot.top + 5) == Gray)) ++x;
  plot.leftMargin = x - plot.left + 1;
  const int inside = plot.left + plot.leftMargin + 2;
  y = plot.top + 1;
  while (y < plot.top + 317 && !(screen.at(inside, y) == Gray)) ++y;
  plot.baseline = y - plot.top - 1;
  if (plot.leftMargin > 60 || plot.baseline < 100) return std::nullopt;
  return plot;
}

struct Line {
  const char* name;
  double nm;
  bool strong;
};

// The lamp's dominant lines rise over half the plot height; where it has no
// line the trace stays on the dark level.
std::string LampLinesMissing(const Picture& screen, const PlotOnScreen& plot) {
  const Line lines[] = {
      {"Hg 435.8 nm", 435.833, true}, {"Hg 546.1 nm", 546.074, true},
      {"Ar 763.5 nm", 763.511, true}, {"Ar 811.5 nm", 811.531, true},
      {"1100 nm", 1100.0, false},
  };
  std::string missing;
  for (const Line& line : lines) {
    const int rise = plot.riseAt(screen, plot.columnOf(PixelOf(line.nm)));
    const bool ok = line.strong ? rise > plot.baseline / 2 : rise >= 0 && rise < plot.baseline / 8;
    if (!ok) missing += std::string(" ") + line.name + " (rise " + std::to_string(rise) + ")";
  }
  return missing;
}

std::string Describe(const Look& look) {
  return "black " + std::to_string(look.black) + ", light " + std::to_string(look.light) +
         ", dark pixels " + std::to_string(look.darkPixels) + ", lines of text " +
         std::to_string(look.textBands);
}

class ProgramOnScreen : public testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      ASSERT_TRUE(OnPath(tool)) << tool << " is not installed: tools/install-deps installs it";
    }
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  }

  std::optional<XWindow> window(const std::function<bool(const XWindow&)>& which) {
    return FindProgramWindow(x.name(), which);
  }
  bool awaitWindow(const std::function<bool(const XWindow&)>& which, XWindow& found) {
    return AwaitProgramWindow(x.name(), which, found, 30s);
  }
  void hands(const std::vector<std::string>& arguments) {
    ASSERT_TRUE(RunTool(arguments, x.name()).succeeded()) << arguments.front() << " failed";
  }
  std::optional<Picture> capture() { return CaptureScreen(x.name(), dir.path()); }

  VirtualDisplay x{SessionScreen};
  test::TempDir dir;
};

TEST_F(ProgramOnScreen, MenusAndBoxesRenderReadablyAndTheKeysWork) {
  ScreenProgram program(dir.path(), x.name());
  ASSERT_TRUE(program.started());
  XWindow main;
  // What the program said and did tells a start-up that never showed the
  // window from a slow one.
  ASSERT_TRUE(awaitWindow([](const XWindow& w) { return w.name == MainTitle; }, main))
      << "the main window did not appear; the program's stderr:\n"
      << FileContents(program.stderrFile()) << "its driver calls:\n"
      << FileContents(program.callLog());

  // The live trace, with the lamp's lines.
  PlotOnScreen plot;
  std::string missing = "no capture";
  ASSERT_TRUE(Eventually([&] {
    const std::optional<Picture> screen = capture();
    if (!screen) return false;
    const std::optional<PlotOnScreen> found = LocatePlot(*screen, main);
    if (!found) return false;
    plot = *found;
    missing = LampLinesMissing(*screen, plot);
    return missing.empty();
  })) << "the live trace lacks"
      << missing;

  // The pointer on the top of Hg 546.1 nm, for the status line's reading.
  const int x546 = plot.columnOf(PixelOf(546.074));
  const std::optional<Picture> lines = capture();
  ASSERT_TRUE(lines.has_value());
  const int y546 = plot.top + plot.baseline - std::max(0, plot.riseAt(*lines, x546));
  hands({"xdotool", "mousemove", std::to_string(x546), std::to_string(y546)});
  if (const char* shot = std::getenv("RAZEZI_SCREENSHOT"); shot != nullptr && *shot != '\0') {
    std::this_thread::sleep_for(500ms);
    hands({"import", "-silent", "-window", main.id, std::string("png:") + shot});
  }

  // File opened with the mouse: its menu on the screen, light with five
  // lines of dark text.
  XWindow menu;
  ASSERT_TRUE(ActUntilWindow(
      x.name(),
      [&] {
        hands({"xdotool", "mousemove", std::to_string(main.x + 12), std::to_string(main.y + 8),
               "click", "1"});
      },
      [&] {
        hands({"xdotool", "key", "Escape"});
      },
      [&](const XWindow& w) { return w.id != main.id && w.name != MainTitle; }, menu, 30s, 5s))
      << "the File menu did not open";
  Look look;
  EXPECT_TRUE(Eventually(
      [&] {
        const std::optional<Picture> screen = capture();
        if (!screen) return false;
        look = LookAt(*screen, menu.x + 3, menu.y + 3, menu.width - 6, menu.height - 6);
        return look.black < 0.05 && look.light > 0.6 && look.textBands >= 5;
      },
      10s))
      << "the File menu at " << menu.x << "," << menu.y << " " << menu.width << "x" << menu.height
      << " reads: " << Describe(look);

  // Its items by their access keys: E selects Start EP, Enter runs it.
  hands({"xdotool", "key", "e", "Return"});
  XWindow box;
  ASSERT_TRUE(awaitWindow([](const XWindow& w) { return w.name == CountCaption; }, box))
      << "Start EP asked nothing";
  EXPECT_TRUE(Eventually(
      [&] {
        const std::optional<Picture> screen = capture();
        if (!screen) return false;
        look = LookAt(*screen, box.x + 2, box.y + 2, box.width - 4, box.height - 4);
        return look.black < 0.05 && look.light > 0.5 && look.darkPixels > 20 && look.textBands >= 2;
      },
      10s))
      << "the input box reads: " << Describe(look);
  hands({"xdotool", "key", "Escape"});
  ASSERT_TRUE(Eventually([&] {
    return !window([](const XWindow& w) { return w.name == CountCaption; }).has_value();
  })) << "Escape did not close the box";

  // Without a window manager nothing gives the window the keyboard back when
  // the box closes: a click into it does, as a person would.
  hands({"xdotool", "mousemove", std::to_string(main.x + main.width / 2),
         std::to_string(main.y + main.height - 6), "click", "1"});
  // Alt+F, then E twice to pass Start EP for Exit, which shares its key.
  hands({"xdotool", "key", "alt+f"});
  ASSERT_TRUE(
      awaitWindow([&](const XWindow& w) { return w.id != main.id && w.name != MainTitle; }, menu))
      << "Alt+F did not open the File menu";
  hands({"xdotool", "key", "e", "e", "Return"});
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "Exit did not end the program";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;

  const std::vector<std::string> calls = program.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DriverClose()"), 1);
}

}  // namespace
}  // namespace razezi::e2e
