// The Windows program (the x86_64 build's razezi.exe beside its hvdll.dll,
// the virtual instrument) under Wine on an X server of the test's own, used
// through xdotool as a user would: the menu by its access keys, the boxes by
// their keys, the window closed by Alt+F4. What the boxes say is read from
// the session as a screen reader hears it (tests/windows/session_helper.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "absorbance_check.h"
#include "conversion_fixtures.h"
#include "platform/message_box.h"
#include "platform/utf8_path.h"
#include "screen_session.h"
#include "temp_dir.h"

namespace razezi::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char Wine[] = "/usr/lib/wine/wine64";
constexpr char Server[] = "/usr/lib/wine/wineserver";
const std::filesystem::path ProgramFolder = PathFromUtf8(RAZEZI_WINDOWS_PROGRAM_DIR);
const std::filesystem::path SessionHelper = ProgramFolder / "razezi_session_helper.exe";
const std::filesystem::path BoxProbe = ProgramFolder / "razezi_box_probe.exe";
const std::filesystem::path Prefix = PathFromUtf8(RAZEZI_WINE_PREFIX);
constexpr std::uintmax_t RecordBytes = 8204;
// "Start &EP" and "&Exit" share their access key, and the first item with it
// wins: Exit is reached from the bottom of the menu.
const std::vector<std::string> ExitKeys = {"alt+f", "Up", "Return"};

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = 60s) {
  return razezi::e2e::Eventually(done, bound);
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
    ASSERT_TRUE(std::filesystem::exists(PathFromUtf8(Wine))) << "wine64 is not installed";
    ASSERT_FALSE(display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(std::filesystem::exists(SessionHelper)) << SessionHelper;
    // Each test starts from the built-in calibration. Wine keeps the
    // application data folder in its prefix, whatever APPDATA says.
    for (const auto& user : std::filesystem::directory_iterator(Prefix / "drive_c" / "users")) {
      std::filesystem::remove_all(user.path() / "AppData" / "Roaming" / "RaZezi");
    }
  }

  static const std::string& display() { return display_->name(); }

  // razezi.exe from `folder`, run in `in` (empty: the test's folder).
  std::unique_ptr<ProgramProcess> start(const std::filesystem::path& folder = ProgramFolder,
                                        const std::vector<std::string>& environment = {},
                                        const std::filesystem::path& in = {}) {
    std::vector<std::string> set;
    for (const std::string defaults : {"RAZEZI_SIM_SEED=1", "RAZEZI_SIM_STATUSES=",
                                       "RAZEZI_SIM_FAIL_OPEN=", "RAZEZI_SIM_CALIBRATION="}) {
      const std::string name = defaults.substr(0, defaults.find('=') + 1);
      if (std::none_of(environment.begin(), environment.end(),
                       [&](const std::string& given) { return given.starts_with(name); })) {
        set.push_back(defaults);
      }
    }
    set.insert(set.end(), environment.begin(), environment.end());
    return std::make_unique<ProgramProcess>(
        in.empty() ? dir.path() : in,
        ProgramOptions{Wine, display(), set, {}, {(folder / "razezi.exe").string()}});
  }

  // The virtual instrument's settings file, where Wine keeps the application
  // data folder.
  static std::optional<std::filesystem::path> settingsFile() {
    for (const auto& user : std::filesystem::directory_iterator(Prefix / "drive_c" / "users")) {
      const auto file =
          user.path() / "AppData" / "Roaming" / "RaZezi" / "Virtual instrument" / "RAZezi.ini";
      if (std::filesystem::exists(file)) return file;
    }
    return std::nullopt;
  }

  // The texts of the session's windows (see session_helper.cpp).
  std::string screenTexts() {
    return RunTool({Wine, SessionHelper.string(), "texts"}, display()).output;
  }
  bool awaitText(const std::string& text, std::chrono::milliseconds bound = 60s) {
    return Eventually([&] { return screenTexts().find(text) != std::string::npos; }, bound);
  }
  // A box or dialog of the program titled `title`, not the main window.
  XWindow awaitBox(const std::string& title) {
    XWindow box;
    EXPECT_TRUE(
        awaitWindow([&](const XWindow& w) { return w.name == title && w.id != main_.id; }, box))
        << "no box titled " << title << "; the screen reads:\n"
        << screenTexts();
    return box;
  }
  // Waits for a box titled `title` saying `text`, then presses `sequence` on it.
  void answer(const std::string& title, const std::string& text,
              const std::vector<std::string>& sequence) {
    ASSERT_TRUE(awaitText(text)) << "\"" << text << "\" is not shown; the screen reads:\n"
                                 << screenTexts();
    const XWindow box = awaitBox(title);
    keys(box, sequence);
    // Gone before the next question, which may carry the same title.
    ASSERT_TRUE(Eventually([&] {
      return !window([&](const XWindow& w) { return w.id == box.id; });
    })) << title
        << " stays open";
  }
  // Convert EP on `recording` in the program's folder, through its skip
  // count and coefficients, each answered with its default.
  void convertWithDefaults(const std::string& recording) {
    keys(main_, {"alt+f", "c"});
    const XWindow open = awaitBox("Convert Episodic to text... creates *.EP1x");
    type(open, recording);
    keys(open, {"Return"});
    answer("Number of Episodes to skip", "Number of Episodes to skip", {"Return"});
    answer("RaZezi", "c1=", {"Return"});
  }
  void type(const XWindow& target, const std::string& text) {
    ASSERT_TRUE(RunTool({"xdotool", "windowfocus", "--sync", target.id}, display()).succeeded());
    ASSERT_TRUE(RunTool({"xdotool", "type", "--window", target.id, text}, display()).succeeded());
    std::this_thread::sleep_for(300ms);
  }
  // Starts a series from File > Start EP into "run" (run.EP1), answering
  // the questions as given, and returns once it records.
  void startSeries(const std::string& episodes) {
    keys(main_, {"alt+f", "e"});
    const XWindow count = awaitBox("Select number of Episodes (1=Continuous)");
    type(count, episodes);
    keys(count, {"Return"});
    answer("Select delay between Episodes (minutes)", "Select delay between Episodes (minutes)",
           {"Return"});
    answer("Select delay between Episodes (ms)", "Select delay between Episodes (ms)", {"Return"});
    answer("RaZezi", "Enable operator prompt before each capture ?", {"n"});
    answer("RaZezi", "Suppress graph display ?", {"n"});
    const XWindow save = awaitBox("Save Episodic spectra to file...");
    type(save, "run");
    keys(save, {"Return"});
    answer("RaZezi", "Ready to start...", {"Return"});
  }
  // The settings file's value of `key`, empty when it has none.
  static std::string setting(const std::string& key) {
    const std::optional<std::filesystem::path> file = settingsFile();
    if (!file) return {};
    for (std::string line : Lines(*file)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    }
    return {};
  }

  std::optional<XWindow> window(const std::function<bool(const XWindow&)>& which) {
    return FindProgramWindow(display(), which);
  }
  bool awaitWindow(const std::function<bool(const XWindow&)>& which, XWindow& found) {
    return AwaitProgramWindow(display(), which, found, 60s);
  }
  // The main window, once the instrument delivers scans to it.
  XWindow awaitScanning(const ProgramProcess& program) {
    EXPECT_TRUE(awaitWindow([](const XWindow& w) { return w.name == "RaZezi"; }, main_))
        << "the main window did not appear";
    EXPECT_TRUE(program.await([&] {
      return Count(program.calls(), "DriverReadScan(1)") > 0 && ReadsAScan(program);
    })) << "no scan arrived";
    return main_;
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
  XWindow main_;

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

// Start EP with two episodes, each question answered as a user does.
TEST_F(WineOnScreen, StartEpRecordsTwoEpisodesAndSaysSo) {
  const auto program = start();
  awaitScanning(*program);
  startSeries("2");
  answer("RaZezi", "Episode completed.", {"Return"});
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "run.EP1"), 2 * RecordBytes);
  keys(main_, ExitKeys);
  EXPECT_TRUE(program->awaitEnd().has_value());
}

// The overnight series of a first day: one letter typed into a calibration
// box ended the program, and the series recording meanwhile with it.
TEST_F(WineOnScreen, FaultGuardALetterInACalibrationBoxBringsItBackAndTheSeriesCompletes) {
  const auto program = start();
  awaitScanning(*program);
  constexpr std::uintmax_t Episodes = 80;  // about 40 s at 400 ms apart
  keys(main_, {"alt+f", "e"});
  const XWindow count = awaitBox("Select number of Episodes (1=Continuous)");
  type(count, std::to_string(Episodes));
  keys(count, {"Return"});
  answer("Select delay between Episodes (minutes)", "Select delay between Episodes (minutes)",
         {"Return"});
  const XWindow delay = awaitBox("Select delay between Episodes (ms)");
  type(delay, "400");
  keys(delay, {"Return"});
  const XWindow save = awaitBox("Save Episodic spectra to file...");
  type(save, "night");
  keys(save, {"Return"});
  answer("RaZezi", "Ready to start...", {"Return"});
  const std::filesystem::path file = dir.path() / "night.EP1";
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(file); })) << "no record file";

  keys(main_, {"alt+s", "Return"});
  const XWindow c1 = awaitBox("Unit 1 c1");
  type(c1, "0,6907x");
  keys(c1, {"Return"});
  answer("RaZezi", "'0,6907x' is not a valid floating point value.", {"Return"});
  const XWindow again = awaitBox("Unit 1 c1");
  EXPECT_TRUE(awaitText("0,6907x", 10s)) << "the box came back without the text typed";
  type(again, "0.8");
  keys(again, {"Return"});
  answer("Unit 1 c2", "VIS=0.00012", {"Return"});
  answer("Unit 1 c3 (starting wavelength)", "337.600", {"Return"});
  ASSERT_TRUE(Eventually([] { return !setting("c1").empty(); })) << "no settings file";
  EXPECT_EQ(setting("c1"), "0.400000005960");
  EXPECT_LT(std::filesystem::file_size(file), Episodes * RecordBytes)
      << "the series ended before the boxes";

  answer("RaZezi", "Episode completed.", {"Return"});
  EXPECT_EQ(std::filesystem::file_size(file), Episodes * RecordBytes);
  keys(main_, ExitKeys);
  EXPECT_TRUE(program->awaitEnd().has_value());
}

// The screen rectangle of the control captioned `caption`, from the texts
// of the session's windows.
std::optional<std::array<int, 4>> ControlBounds(const std::string& texts,
                                                const std::string& caption) {
  std::istringstream lines(texts);
  for (std::string line; std::getline(lines, line);) {
    // A control of several lines (an input box's caption over its prompt)
    // ends each in CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::array<int, 4> r{};
    int read = 0;
    if (std::sscanf(line.c_str(), "[%d,%d %dx%d] %n", &r[0], &r[1], &r[2], &r[3], &read) == 4 &&
        line.substr(static_cast<std::size_t>(read)) == caption) {
      return r;
    }
  }
  return std::nullopt;
}

// Start EP's questions, which differ only at their ends ("minutes", "ms"),
// show whole inside their boxes, not only in a title bar that a window
// manager cuts short.
TEST_F(WineOnScreen, StartEpQuestionsShowWholeInsideTheirBoxes) {
  const auto program = start();
  awaitScanning(*program);
  keys(main_, {"alt+f", "e"});
  for (const std::string caption :
       {"Select number of Episodes (1=Continuous)", "Select delay between Episodes (minutes)",
        "Select delay between Episodes (ms)"}) {
    const XWindow box = awaitBox(caption);
    std::optional<std::array<int, 4>> label;
    ASSERT_TRUE(Eventually([&] {
      label = ControlBounds(screenTexts(), caption);
      return label.has_value();
    })) << caption
        << " is not inside its box; the screen reads:\n"
        << screenTexts();
    EXPECT_GE((*label)[0], box.x) << caption;
    EXPECT_LE((*label)[0] + (*label)[2], box.x + box.width) << caption;
    if (caption.ends_with("Continuous)")) type(box, "2");
    keys(box, {"Return"});
    ASSERT_TRUE(Eventually([&] {
      return !window([&](const XWindow& w) { return w.id == box.id; });
    })) << caption
        << " stays open";
  }
  answer("RaZezi", "Enable operator prompt before each capture ?", {"n"});
  answer("RaZezi", "Suppress graph display ?", {"n"});
  keys(awaitBox("Save Episodic spectra to file..."), {"Escape"});
  keys(main_, ExitKeys);
  EXPECT_TRUE(program->awaitEnd().has_value());
}

TEST_F(WineOnScreen, TheDarkLightBulbStopsAContinuousSeries) {
  const auto program = start();
  awaitScanning(*program);
  startSeries("1");
  const std::filesystem::path file = dir.path() / "run.EP1";
  ASSERT_TRUE(Eventually([&] {
    return std::filesystem::exists(file) && std::filesystem::file_size(file) >= 3 * RecordBytes;
  })) << "the series does not record";
  // The status line names the file written, which the naming rule chose.
  EXPECT_TRUE(awaitText("part 1: Recording run.EP1: Episode ")) << screenTexts();
  const auto bulb = ControlBounds(screenTexts(), "Stop");
  ASSERT_TRUE(bulb.has_value()) << screenTexts();
  ASSERT_TRUE(RunTool({"xdotool", "mousemove", std::to_string((*bulb)[0] + (*bulb)[2] / 2),
                       std::to_string((*bulb)[1] + (*bulb)[3] / 2), "click", "1"},
                      display())
                  .succeeded());
  answer("RaZezi", "Episode completed.", {"Return"});
  const std::uintmax_t stopped = std::filesystem::file_size(file);
  EXPECT_EQ(stopped % RecordBytes, 0u);
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(std::filesystem::file_size(file), stopped) << "the series goes on";
  keys(main_, ExitKeys);
  EXPECT_TRUE(program->awaitEnd().has_value());
}

TEST_F(WineOnScreen, ConvertEpTellsTheEpisodesConverted) {
  test::WriteFile(dir.path() / "rec.EP1",
                  test::FileBytes({test::HeaderRecord(2), test::DataRecord(1, 1000)}));
  const auto program = start();
  awaitScanning(*program);
  convertWithDefaults("rec.EP1");
  answer("RaZezi", "Spectral episodes = 2", {"Return"});
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "rec.EP1x"));
  keys(main_, ExitKeys);
  EXPECT_TRUE(program->awaitEnd().has_value());
}

TEST_F(WineOnScreen, UnitCalCoefficientsWritesTheSettingsFile) {
  const auto program = start();
  awaitScanning(*program);
  keys(main_, {"alt+s", "Return"});
  answer("Unit 1 c1", "VIS=0.7", {"Return"});
  answer("Unit 1 c2", "VIS=0.00012", {"Return"});
  const XWindow c3 = awaitBox("Unit 1 c3 (starting wavelength)");
  type(c3, "350.5");
  keys(c3, {"Return"});
  ASSERT_TRUE(Eventually([] { return !setting("c3").empty(); })) << "no settings file";
  EXPECT_EQ(setting("c3"), "350.500");
  EXPECT_EQ(setting("c1"), "0.345360010862");
  keys(main_, ExitKeys);
  EXPECT_TRUE(program->awaitEnd().has_value());
}

// The virtual instrument's lamp where an instrument 12 nm and 2.5 % off the
// built-in calibration shows it: the table comes up in the report box, and
// OK saves the fit.
TEST_F(WineOnScreen, CalibrateFromLampShowsTheTableAndOkSavesTheFit) {
  const auto program = start(ProgramFolder, {"RAZEZI_SIM_CALIBRATION=0.353994,0.0000328,349.6"});
  awaitScanning(*program);
  keys(main_, {"alt+s", "Down", "Return"});
  answer("Calibrate from Lamp", "Number of scans to average", {"Return"});
  ASSERT_TRUE(awaitText("RMS residual:", 120s)) << screenTexts();
  const std::string report = screenTexts();
  EXPECT_NE(report.find("== RaZezi - Calibrate from Lamp"), std::string::npos) << report;
  EXPECT_NE(report.find("Pixel   Known nm  Fitted nm  Residual nm  Residual px"), std::string::npos)
      << report;
  EXPECT_NE(report.find("Unit 1 c3 (starting wavelength)"), std::string::npos) << report;
  answer("RaZezi - Calibrate from Lamp", "RMS residual:", {"Return"});
  ASSERT_TRUE(Eventually([] { return !setting("c3").empty(); })) << "no settings file";
  EXPECT_NEAR(std::stod(setting("c3")), 349.6, 0.05);
  EXPECT_NEAR(std::stod(setting("c1")), 0.353994, 1e-4);
  EXPECT_NEAR(std::stod(setting("c2")), 0.0000328, 1e-6);
  keys(main_, ExitKeys);
  EXPECT_TRUE(program->awaitEnd().has_value());
}

// The bulbs had no tooltips, and stayed blank after the window was enlarged
// until something else repainted them.
TEST_F(WineOnScreen, TheBulbsTellWhatTheyDoAndAreDrawnAfterTheWindowGrows_Win32LeftThemBlank) {
  const auto program = start();
  awaitScanning(*program);
  std::optional<std::array<int, 4>> bulb = ControlBounds(screenTexts(), "Stop");
  ASSERT_TRUE(bulb.has_value()) << screenTexts();
  const int before = (*bulb)[0];
  // Wider and taller, still on the screen.
  ASSERT_TRUE(RunTool({"xdotool", "windowsize", "--sync", main_.id,
                       std::to_string(main_.width + 150), std::to_string(main_.height + 100)},
                      display())
                  .succeeded());
  ASSERT_TRUE(Eventually([&] {
    bulb = ControlBounds(screenTexts(), "Stop");
    return bulb && (*bulb)[0] >= before + 100;
  })) << "the bulbs did not move; the screen reads:\n"
      << screenTexts();
  std::this_thread::sleep_for(1s);
  const std::optional<Picture> screen = CaptureScreen(display(), dir.path());
  ASSERT_TRUE(screen.has_value());
  const auto [x, y, width, height] = *bulb;
  // The dark glass of the Stop bulb, in the middle of the button's top half.
  int glass = 0;
  for (int row = y; row < y + height / 2; ++row) {
    for (int column = x; column < x + width; ++column) {
      if (screen->contains(column, row) && screen->at(column, row) == Rgb{45, 45, 60}) ++glass;
    }
  }
  EXPECT_GT(glass, 100) << "the Stop bulb is not drawn";

  ASSERT_TRUE(RunTool({"xdotool", "mousemove", std::to_string(x + width / 2),
                       std::to_string(y + height / 2)},
                      display())
                  .succeeded());
  EXPECT_TRUE(awaitText("Stop the episodic series after its next record", 20s)) << screenTexts();
  keys(main_, ExitKeys);
  EXPECT_TRUE(program->awaitEnd().has_value());
}

// The table of a conversion as a pipe that the test reads only when it
// chooses: until then the conversion cannot finish, and the progress box
// stays up.
class HeldTable {
public:
  explicit HeldTable(const std::filesystem::path& table) {
    EXPECT_EQ(mkfifo(table.c_str(), 0600), 0) << table;
    // Open before the program opens it for writing, which would otherwise
    // wait for a reader.
    fd_ = open(table.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(fd_, 0) << table;
    fcntl(fd_, F_SETFL, 0);
  }
  ~HeldTable() {
    if (drained_.valid()) drained_.wait();
    if (fd_ >= 0) close(fd_);
  }
  // Reads the table to its end from now on, on a thread of its own.
  void release() {
    drained_ = std::async(std::launch::async, [fd = fd_] {
      std::string bytes;
      char chunk[65536];
      for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
      return bytes;
    });
  }
  std::string contents() { return drained_.get(); }

private:
  int fd_ = -1;
  std::future<std::string> drained_;
};

// Lines of the table and the values of each, as "lines x values".
std::string Shape(const std::string& table) {
  std::istringstream lines(table);
  std::size_t count = 0;
  std::set<std::size_t> widths;
  for (std::string line; std::getline(lines, line); ++count) {
    std::istringstream values(line);
    std::size_t fields = 0;
    for (std::string value; values >> value;) ++fields;
    widths.insert(fields);
  }
  std::string shape = std::to_string(count) + " x";
  for (const std::size_t width : widths) shape += " " + std::to_string(width);
  return shape;
}

class WineConvertEp : public WineOnScreen {
protected:
  static constexpr int Episodes = 60;
  // Convert EP of a recording of `Episodes` episodes, its table held, up to
  // the progress box.
  void convertHeld() {
    std::vector<Scan> records = {test::HeaderRecord(Episodes)};
    for (int r = 1; r < Episodes; ++r) records.push_back(test::DataRecord(r, 100.0F * r));
    test::WriteFile(dir.path() / "rec.EP1", test::FileBytes(records));
    program = start();
    awaitScanning(*program);
    convertWithDefaults("rec.EP1");
    ASSERT_TRUE(awaitText("Converting ")) << "no progress box; the screen reads:\n"
                                          << screenTexts();
  }

  std::unique_ptr<ProgramProcess> program;
};

// The Win32 window let the user's close through while a conversion ran:
// the instrument was shut down under it and the program ended without a
// word once the table was written.
TEST_F(WineConvertEp, TheUsersCloseIsRefusedWhileItConverts_Win32LetItThrough) {
  HeldTable table(dir.path() / "rec.EP1x");
  convertHeld();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(
      RunTool({Wine, SessionHelper.string(), "close", "RaZeziForm1"}, display()).succeeded());
  std::this_thread::sleep_for(2s);
  table.release();
  answer("RaZezi", "Spectral episodes = 60", {"Return"});
  EXPECT_EQ(Shape(table.contents()), "2051 x 61");
  EXPECT_EQ(Count(program->calls(), "DriverClose()"), 0u) << "shut down during the conversion";
  keys(main_, ExitKeys);
  const std::optional<int> status = program->awaitEnd();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// The end of the session ended the program from inside the conversion's
// loop without waiting for it: an empty table, status 0, no word.
TEST_F(WineConvertEp, TheSessionsEndWaitsForTheWholeTable_Win32LeftItEmpty) {
  HeldTable table(dir.path() / "rec.EP1x");
  convertHeld();
  ASSERT_FALSE(HasFatalFailure());
  // The end comes while the conversion cannot go on; the table is read a
  // while later, as a slow disk would take it.
  std::thread reader([&] {
    std::this_thread::sleep_for(2s);
    table.release();
  });
  const ToolResult ended =
      RunTool({Wine, SessionHelper.string(), "end-session", "RaZeziForm1"}, display());
  reader.join();
  EXPECT_EQ(ended.output, "agreed\n");
  const std::optional<int> status = program->awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(Shape(table.contents()), "2051 x 61");
  EXPECT_EQ(Count(program->calls(), "DriverClose()"), 1u);
}

struct Ending {
  const char* name;
  std::vector<std::string> keys;  // none: the session ends instead
};

// Each way of ending shuts the instrument down exactly once, although the
// shutdown runs on several paths (the command, the close handler, the exit
// hook).
TEST_F(WineOnScreen, ExitClosingAndTheSessionsEndShutTheInstrumentDownOnce) {
  const Ending endings[] = {
      {"File > Exit", ExitKeys},
      {"Alt+F4", {"alt+F4"}},
      {"end of the session", {}},
  };
  for (const Ending& ending : endings) {
    const auto program = start();
    const XWindow main = awaitScanning(*program);
    if (ending.keys.empty()) {
      const ToolResult ended =
          RunTool({Wine, SessionHelper.string(), "end-session", "RaZeziForm1"}, display());
      EXPECT_EQ(ended.output, "agreed\n") << ending.name;
    } else {
      keys(main, ending.keys);
    }
    const std::optional<int> status = program->awaitEnd();
    ASSERT_TRUE(status.has_value()) << ending.name << ": the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ending.name;
    EXPECT_EQ(Count(program->calls(), "DriverClose()"), 1u) << ending.name;
    std::filesystem::remove(program->callLog());
  }
}

// An access violation inside the driver's DriverOpen used to end the program
// as an unhandled exception: no box, and no DriverClose.
TEST_F(WineOnScreen, DriverThatFaultsOnOpeningShowsTheHardwareProblemAndShutsDown) {
  const auto program = start(ProgramFolder, {"RAZEZI_SIM_FAULT=open"});
  ASSERT_TRUE(awaitText("Driver failure: exception 0xC0000005")) << screenTexts();
  EXPECT_NE(screenTexts().find("Hardware Interface Problem..."), std::string::npos);
  XWindow box;
  ASSERT_TRUE(awaitWindow(
      [](const XWindow& w) { return w.name == "RaZezi" && w.width * w.height < 528 * 317; }, box));
  keys(box, {"Return"});
  const std::optional<int> status = program->awaitEnd();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
  EXPECT_EQ(Count(program->calls(), "DriverOpen() faulted"), 1u);
  EXPECT_EQ(Count(program->calls(), "DriverClose()"), 1u);
}

struct Refusal {
  const char* name;
  std::filesystem::path driver;  // copied beside the program; empty: none
  const char* says;
  // Copied into the folder the program is started from instead, which is
  // never searched: a planted library used to be loaded and driven.
  bool planted;
};

// Without a usable driver library the program shows one error box naming
// what is missing and where it looked, no window, and ends with status 1
// once the box is closed.
TEST_F(WineOnScreen, WithoutAUsableDriverLibraryOnlyABoxAppears) {
  const Refusal refusals[] = {
      {"no hvdll.dll", {}, "The driver library hvdll.dll was not found", false},
      {"hvdll.dll without ordinal 7", ProgramFolder / "without-ordinal-7" / "hvdll.dll",
       "has no export with ordinal 7 (DriverSetMode).", false},
      {"hvdll.dll in the current folder only", ProgramFolder / "hvdll.dll",
       "The driver library hvdll.dll was not found", true},
  };
  for (const Refusal& refusal : refusals) {
    const std::filesystem::path alone = dir.path() / "alone";
    std::filesystem::remove_all(alone);
    std::filesystem::create_directories(alone);
    std::filesystem::copy_file(ProgramFolder / "razezi.exe", alone / "razezi.exe");
    std::filesystem::remove(dir / "hvdll.dll");
    if (!refusal.driver.empty()) {
      std::filesystem::copy_file(refusal.driver,
                                 (refusal.planted ? dir.path() : alone) / "hvdll.dll");
    }
    const auto program = start(alone);
    XWindow box;
    ASSERT_TRUE(awaitWindow([](const XWindow& w) { return w.name == "RaZezi"; }, box))
        << refusal.name << ": no box appeared";
    // A box, not the main window with its plot and menu.
    EXPECT_LT(box.width * box.height, 528 * 317) << refusal.name;
    ASSERT_TRUE(awaitText(refusal.says)) << refusal.name << ":\n" << screenTexts();
    EXPECT_NE(screenTexts().find("Folders searched:"), std::string::npos) << refusal.name;
    keys(box, {"Return"});
    const std::optional<int> status = program->awaitEnd();
    ASSERT_TRUE(status.has_value()) << refusal.name;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << refusal.name;
    EXPECT_FALSE(std::filesystem::exists(program->callLog())) << refusal.name;
  }
}

// The Documents folders of the prefix's users, each a folder of the
// prefix's own: Wine may have made one a link to a folder of the Unix home,
// which the test must not write into.
std::vector<std::filesystem::path> DocumentsFolders() {
  std::vector<std::filesystem::path> folders;
  for (const auto& user : std::filesystem::directory_iterator(Prefix / "drive_c" / "users")) {
    const std::filesystem::path documents = user.path() / "Documents";
    if (!std::filesystem::exists(std::filesystem::symlink_status(documents))) continue;
    if (std::filesystem::is_symlink(documents)) {
      std::filesystem::remove(documents);
      std::filesystem::create_directory(documents);
    }
    folders.push_back(documents);
  }
  return folders;
}

// As the Start menu starts it: in the folder of razezi.exe, which a user
// may not write to. File > Save then writes into Documents\RaZezi, made at
// the start; started anywhere else the program stays where it is
// (FileSaveWritesTheLiveScan).
TEST_F(WineOnScreen, StartedInItsInstallationFolderItSavesIntoDocumentsNotProgramFiles) {
  const std::filesystem::path installed = dir.path() / "Program Files" / "RaZezi";
  std::filesystem::create_directories(installed);
  for (const char* file : {"razezi.exe", "hvdll.dll"}) {
    std::filesystem::copy_file(ProgramFolder / PathFromUtf8(file), installed / PathFromUtf8(file));
  }
  const std::vector<std::filesystem::path> documents = DocumentsFolders();
  ASSERT_FALSE(documents.empty()) << "the prefix has no Documents folder";
  for (const auto& folder : documents) std::filesystem::remove_all(folder / "RaZezi");

  const auto program = start(installed, {}, installed);
  const XWindow main = awaitScanning(*program);
  keys(main, {"alt+f", "s"});
  std::optional<std::filesystem::path> saved;
  ASSERT_TRUE(Eventually([&] {
    for (const auto& folder : documents) {
      if (Lines(folder / "RaZezi" / "spectrum.dat").size() == 2051) saved = folder;
    }
    return saved.has_value();
  })) << "no spectrum.dat in Documents\\RaZezi";
  EXPECT_FALSE(std::filesystem::exists(installed / "spectrum.dat"));
  keys(main, ExitKeys);
  EXPECT_TRUE(program->awaitEnd().has_value());
  std::filesystem::remove_all(*saved / "RaZezi");
}

// A start-up failure before the window, here a settings folder that is a
// file when there is an earlier settings file to copy into it, shows a box:
// a program started from Explorer has no console for stderr.
TEST_F(WineOnScreen, AStartUpFailureBeforeTheWindowShowsABoxNotOnlyStderr) {
  const std::filesystem::path earlier = Prefix / "drive_c" / "windows" / "RAZezi.ini";
  test::WriteFile(earlier, "[Cal]\r\nc3=341.5\r\n");
  for (const auto& user : std::filesystem::directory_iterator(Prefix / "drive_c" / "users")) {
    const std::filesystem::path roaming = user.path() / "AppData" / "Roaming";
    if (std::filesystem::exists(roaming)) test::WriteFile(roaming / "RaZezi", "a file");
  }
  const auto program = start();
  XWindow box;
  ASSERT_TRUE(awaitWindow([](const XWindow& w) { return w.name == "RaZezi"; }, box))
      << "no box appeared";
  EXPECT_LT(box.width * box.height, 528 * 317) << "the main window, not a box";
  EXPECT_TRUE(awaitText("Unable to write to RAZezi.ini")) << screenTexts();
  keys(box, {"Return"});
  const std::optional<int> status = program->awaitEnd();
  std::filesystem::remove(earlier);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_FALSE(std::filesystem::exists(program->callLog())) << "the instrument was opened";
}

// Escape on "Scan Timeout" is neither Retry nor Ignore: the scan cycle goes
// on as for a driver error, with the status 2, as in the Qt window.
TEST_F(WineOnScreen, EscapeOnScanTimeoutGivesTheDriverErrorBoxNotIgnore) {
  const auto program = start(ProgramFolder, {"RAZEZI_SIM_STATUSES=2"});
  // The main window, not the box, which shares its title.
  ASSERT_TRUE(awaitWindow(
      [](const XWindow& w) { return w.name == "RaZezi" && w.width * w.height >= 528 * 317; },
      main_));
  answer("RaZezi", "Scan Timeout", {"Escape"});
  answer("RaZezi", "HVDll nil buffer 2", {"Return"});
  keys(main_, ExitKeys);
  EXPECT_TRUE(program->awaitEnd().has_value());
}

enum class Answer { Enter, Escape, CloseBox };

struct BoxCase {
  Button buttons;
  Answer answer;
  Button expected;
};

// The window's message box with each set of buttons the program shows, and
// the sets Windows has of its own, answered as a user does; the same table
// as the Qt window's (qt_window_test.cpp). The "Scan Timeout" box's Retry
// and Ignore: Escape and the close box are neither, which the scan cycle
// tells apart from Ignore.
TEST_F(WineOnScreen, MessageBoxEscapeAndTheCloseBoxGiveTheEscapeButtonNotIgnoreOnScanTimeout) {
  ASSERT_TRUE(std::filesystem::exists(BoxProbe)) << BoxProbe;
  const Button retryIgnore = Button::Retry | Button::Ignore;
  const BoxCase cases[] = {
      {Button::Ok, Answer::Enter, Button::Ok},
      {Button::Ok, Answer::Escape, Button::Ok},
      {Button::Ok, Answer::CloseBox, Button::Ok},
      {Button::Yes | Button::No, Answer::Enter, Button::Yes},
      {Button::Yes | Button::No, Answer::Escape, Button::No},
      {Button::Yes | Button::No, Answer::CloseBox, Button::No},
      {Button::Yes | Button::Cancel, Answer::Enter, Button::Yes},
      {Button::Yes | Button::Cancel, Answer::Escape, Button::Cancel},
      {Button::Yes | Button::Cancel, Answer::CloseBox, Button::Cancel},
      {Button::No | Button::Ok, Answer::Enter, Button::Ok},
      {Button::No | Button::Ok, Answer::Escape, Button::No},
      {Button::No | Button::Ok, Answer::CloseBox, Button::No},
      {retryIgnore, Answer::Enter, Button::Retry},
      {retryIgnore, Answer::Escape, Button::None},
      {retryIgnore, Answer::CloseBox, Button::None},
      {Button::Ok | Button::Cancel, Answer::Enter, Button::Ok},
      {Button::Ok | Button::Cancel, Answer::Escape, Button::Cancel},
      {Button::Ok | Button::Cancel, Answer::CloseBox, Button::Cancel},
      {Button::Yes | Button::No | Button::Cancel, Answer::Enter, Button::Yes},
      {Button::Yes | Button::No | Button::Cancel, Answer::Escape, Button::Cancel},
      {Button::Yes | Button::No | Button::Cancel, Answer::CloseBox, Button::Cancel},
      {Button::Retry | Button::Cancel, Answer::Enter, Button::Retry},
      {Button::Retry | Button::Cancel, Answer::Escape, Button::Cancel},
      {Button::Retry | Button::Cancel, Answer::CloseBox, Button::Cancel},
  };
  for (const BoxCase& c : cases) {
    const std::string name = "buttons " + std::to_string(static_cast<int>(c.buttons)) +
                             ", answer " + std::to_string(static_cast<int>(c.answer));
    ProgramProcess probe(dir.path(), ProgramOptions{Wine,
                                                    display(),
                                                    {},
                                                    {},
                                                    {BoxProbe.string(),
                                                     std::to_string(static_cast<int>(c.buttons))}});
    XWindow box;
    ASSERT_TRUE(awaitWindow([](const XWindow& w) { return w.name == "RaZezi"; }, box)) << name;
    switch (c.answer) {
      case Answer::Enter:
        keys(box, {"Return"});
        break;
      case Answer::Escape:
        keys(box, {"Escape"});
        break;
      case Answer::CloseBox:
        keys(box, {"alt+F4"});
        break;
    }
    const std::optional<int> status = probe.awaitEnd(10s);
    ASSERT_TRUE(status.has_value()) << name << ": the box stays open";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == static_cast<int>(c.expected))
        << name << ": wait status " << *status;
  }
}

// The Measure menu of the Win32 window on the virtual instrument's scenes:
// a dark, a reference and the absorbance of the absorber, exported to CSV,
// against the absorber's formula.
TEST_F(WineOnScreen, MeasureMenuGivesTheAbsorbanceOfTheAbsorber) {
  const std::filesystem::path scene = dir.path() / "scene.txt";
  // Each exposure reads the scene as it begins; the one under way is let
  // finish before the next command.
  const auto show = [&scene](const std::string& name) {
    std::ofstream(scene, std::ios::binary) << name << '\n';
    std::this_thread::sleep_for(500ms);
  };
  // The folder Wine keeps the virtual instrument's settings in.
  const auto kept = [](const std::string& name) {
    for (const auto& user : std::filesystem::directory_iterator(Prefix / "drive_c" / "users")) {
      const auto folder = user.path() / "AppData" / "Roaming" / "RaZezi" / "Virtual instrument";
      if (std::filesystem::exists(folder / PathFromUtf8(name))) return true;
    }
    return false;
  };
  show("dark");
  const auto program = start(ProgramFolder, {"RAZEZI_SIM_SCENE=scene.txt"});
  const XWindow main = awaitScanning(*program);

  keys(main, {"alt+m", "s"});
  const XWindow scans = awaitBox("Average Scans");
  type(scans, "32");
  keys(scans, {"Return"});
  ASSERT_TRUE(
      Eventually([&] { return !window([&](const XWindow& w) { return w.id == scans.id; }); }));

  keys(main, {"alt+m", "d"});
  ASSERT_TRUE(Eventually([&] { return kept("dark.csv"); }))
      << "Take Dark kept nothing; the screen reads:\n"
      << screenTexts();
  show("blank");
  keys(main, {"alt+m", "r"});
  ASSERT_TRUE(Eventually([&] { return kept("reference.csv"); })) << "Take Reference kept nothing";
  show("sample");
  keys(main, {"alt+m", "a"});
  // The block under way may hold scans of the blank: the next is the
  // sample's alone.
  std::this_thread::sleep_for(9s);

  // The pointer over the plot reads, on the status line, the wavelength and
  // the absorbance drawn under it. The column of the band at 536 nm is
  // found from the readings, which rise with the column.
  const int row = main.y + main.height / 2;
  const auto readingAt = [&](int column) {
    RunTool({"xdotool", "mousemove", std::to_string(column), std::to_string(row)}, display());
    std::smatch found;
    std::string previous, text;
    // Read until two readings agree, so that none is that of the column
    // before.
    Eventually([&] {
      const std::string texts = screenTexts();
      static const std::regex Reading("Pixel [0-9]+  ([0-9.]+) nm  A (-?[0-9.]+)");
      text = std::regex_search(texts, found, Reading) ? found.str(0) : std::string();
      const bool settled = !text.empty() && text == previous;
      previous = text;
      return settled;
    });
    std::pair<double, double> nmAndValue{0, 0};
    std::sscanf(text.c_str(), "Pixel %*d %lf nm A %lf", &nmAndValue.first, &nmAndValue.second);
    return std::make_pair(nmAndValue, text);
  };
  constexpr double Peak = 536.0;
  int low = main.x + main.width / 5, high = main.x + main.width * 4 / 5;
  ASSERT_LT(readingAt(low).first.first, Peak) << readingAt(low).second << "\n" << screenTexts();
  ASSERT_GT(readingAt(high).first.first, Peak) << readingAt(high).second;
  while (high - low > 1) {
    const int middle = (low + high) / 2;
    (readingAt(middle).first.first < Peak ? low : high) = middle;
  }
  const auto [atLow, lowText] = readingAt(low);
  const auto [atHigh, highText] = readingAt(high);
  const bool lowNearer = Peak - atLow.first < atHigh.first - Peak;
  const auto [nmAndValue, text] =
      lowNearer ? std::make_pair(atLow, lowText) : std::make_pair(atHigh, highText);
  EXPECT_NEAR(nmAndValue.first, Peak, 1.5) << text;
  EXPECT_NEAR(nmAndValue.second, sim::AbsorberAbsorbance(nmAndValue.first), 0.05) << text;
  RecordProperty("reading", text);

  keys(main, {"alt+f", "t"});
  const XWindow save = awaitBox("Export Spectrum");
  type(save, "absorbance.csv");
  keys(save, {"Return"});
  const std::filesystem::path exported = dir.path() / "absorbance.csv";
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(exported); }))
      << "Export Spectrum wrote nothing; the screen reads:\n"
      << screenTexts();

  const auto rows = SpectrumRows(exported);
  ASSERT_EQ(rows.size(), 2051u);
  EXPECT_TRUE(FlaggedInRange(rows).empty()) << FlaggedInRange(rows).front();
  for (const BandReading& band : ReadBands(rows)) {
    EXPECT_TRUE(band.within()) << "the band at " << band.peakNm << " nm reads " << band.measured
                               << ", the formula " << band.expected;
  }
  keys(main, ExitKeys);
  EXPECT_TRUE(program->awaitEnd().has_value());
}

}  // namespace
}  // namespace razezi::e2e
