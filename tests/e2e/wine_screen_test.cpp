// The Windows program (the x86_64 build's razezi.exe beside its hvdll.dll,
// the virtual instrument) under Wine on an X server of the test's own, used
// through xdotool as a user would: the menu by its access keys, the boxes by
// Return, the window closed by Alt+F4.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "screen_session.h"
#include "temp_dir.h"

namespace razezi::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char Wine[] = "/usr/lib/wine/wine64";
constexpr char Server[] = "/usr/lib/wine/wineserver";
const std::filesystem::path ProgramFolder = RAZEZI_WINDOWS_PROGRAM_DIR;
// "Start &EP" and "&Exit" share their access key, and the first item with it
// wins: Exit is reached from the bottom of the menu.
const std::vector<std::string> ExitKeys = {"alt+f", "Up", "Return"};

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

std::size_t Count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One X server, one Wine prefix and one Wine server for the whole suite:
// making a prefix takes a quarter of a minute, and a server kept up spares
// every start Wine's own start-up.
class WineOnScreen : public testing::Test {
protected:
  static void SetUpTestSuite() {
    display_ = std::make_unique<VirtualDisplay>(SessionScreen);
    setenv("WINEPREFIX", RAZEZI_WINE_PREFIX, 1);
    setenv("WINELOADER", Wine, 1);
    setenv("WINEDEBUG", "-all", 1);
    RunTool({Server, "-p"}, display_->name());
    // Boots the prefix, making it the first time, with its output going
    // nowhere: the services Wine starts would otherwise hold the pipes.
    RunTool({"sh", "-c", std::string(Wine) + " cmd /c exit </dev/null >/dev/null 2>&1"},
            display_->name());
  }
  static void TearDownTestSuite() {
    RunTool({Server, "-k"}, display_->name());
    display_.reset();
  }

  void SetUp() override {
    for (const char* tool : {"xdotool", "import"}) {
      ASSERT_TRUE(OnPath(tool)) << tool << " is not installed: tools/install-deps installs it";
    }
    ASSERT_TRUE(std::filesystem::exists(Wine)) << "wine64 is not installed";
    ASSERT_FALSE(display().empty()) << "Xvfb did not start";
  }

  static const std::string& display() { return display_->name(); }

  // razezi.exe from `folder`, run in the test's folder.
  std::unique_ptr<ProgramProcess> start(const std::filesystem::path& folder = ProgramFolder) {
    return std::make_unique<ProgramProcess>(
        dir.path(),
        ProgramOptions{Wine,
                       display(),
                       {"RAZEZI_SIM_SEED=1", "RAZEZI_SIM_STATUSES=", "RAZEZI_SIM_FAIL_OPEN="},
                       {},
                       {(folder / "razezi.exe").string()}});
  }

  std::optional<XWindow> window(const std::function<bool(const XWindow&)>& which) {
    for (const XWindow& w : ProgramWindows(display())) {
      if (which(w)) return w;
    }
    return std::nullopt;
  }
  bool awaitWindow(const std::function<bool(const XWindow&)>& which, XWindow& found) {
    return Eventually([&] {
      const std::optional<XWindow> w = window(which);
      if (w) found = *w;
      return w.has_value();
    });
  }
  // The main window, once the instrument delivers scans to it.
  XWindow awaitScanning(const ProgramProcess& program) {
    XWindow main;
    EXPECT_TRUE(awaitWindow([](const XWindow& w) { return w.name == "RaZezi"; }, main))
        << "the main window did not appear";
    EXPECT_TRUE(program.await([&] {
      return Count(program.calls(), "DriverReadScan(1)") > 0 && ReadsAScan(program);
    })) << "no scan arrived";
    return main;
  }
  static bool ReadsAScan(const ProgramProcess& program) {
    for (const std::string& line : Lines(program.callLog())) {
      if (line == "DriverReadScan(1) = 0") return true;
    }
    return false;
  }
  void keys(const XWindow& target, const std::vector<std::string>& sequence) {
    ASSERT_TRUE(RunTool({"xdotool", "windowfocus", "--sync", target.id}, display()).succeeded());
    for (const std::string& key : sequence) {
      ASSERT_TRUE(RunTool({"xdotool", "key", "--window", target.id, key}, display()).succeeded())
          << key;
      std::this_thread::sleep_for(300ms);
    }
  }

  test::TempDir dir;

private:
  static inline std::unique_ptr<VirtualDisplay> display_;
};

TEST_F(WineOnScreen, FileSaveWritesTheLiveScan) {
  const auto program = start();
  const XWindow main = awaitScanning(*program);
  keys(main, {"alt+f", "s"});
  const std::filesystem::path saved = dir.path() / "spectrum.dat";
  ASSERT_TRUE(Eventually([&] { return Lines(saved).size() == 2051; }))
      << "spectrum.dat has " << Lines(saved).size() << " lines";
  const std::vector<std::string> lines = Lines(saved);
  // Wavelengths on the built-in calibration, from pixel 0 on; CR LF ends.
  EXPECT_TRUE(lines.front().starts_with("  337.6  ")) << lines.front();
  EXPECT_TRUE(lines.front().ends_with("\r"));
  keys(main, ExitKeys);
  EXPECT_TRUE(program->awaitEnd().has_value());
}

struct Ending {
  const char* name;
  std::vector<std::string> keys;
};

// Each way of ending shuts the instrument down exactly once, although the
// shutdown runs on several paths (the command, the close handler, the exit
// hook).
TEST_F(WineOnScreen, ExitAndClosingShutTheInstrumentDownOnce) {
  const Ending endings[] = {
      {"File > Exit", ExitKeys},
      {"Alt+F4", {"alt+F4"}},
  };
  for (const Ending& ending : endings) {
    const auto program = start();
    const XWindow main = awaitScanning(*program);
    keys(main, ending.keys);
    const std::optional<int> status = program->awaitEnd();
    ASSERT_TRUE(status.has_value()) << ending.name << ": the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ending.name;
    EXPECT_EQ(Count(program->calls(), "DriverClose()"), 1u) << ending.name;
    std::filesystem::remove(program->callLog());
  }
}

// Without its driver the program shows one error box and no window, and
// ends with status 1 once the box is closed.
TEST_F(WineOnScreen, WithoutTheDriverLibraryOnlyABoxAppears) {
  const std::filesystem::path alone = dir.path() / "alone";
  std::filesystem::create_directories(alone);
  std::filesystem::copy_file(ProgramFolder / "razezi.exe", alone / "razezi.exe");
  const auto program = start(alone);
  XWindow box;
  ASSERT_TRUE(awaitWindow([](const XWindow& w) { return w.name == "RaZezi"; }, box))
      << "no box appeared";
  // A box, not the main window with its plot and menu.
  EXPECT_LT(box.width * box.height, 528 * 317) << box.width << " x " << box.height;
  keys(box, {"Return"});
  const std::optional<int> status = program->awaitEnd();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
  EXPECT_FALSE(std::filesystem::exists(program->callLog()));
}

}  // namespace
}  // namespace razezi::e2e
