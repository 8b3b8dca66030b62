// The menu commands of the real window as a user gives them, on the virtual
// instrument, with Qt's own boxes and dialogs answered by mouse and keyboard.
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/qt/status_line.h"
#include "datafiles/episodic_format.h"
#include "platform/utf8_path.h"
#include "window_fixture.h"

namespace razezi::e2e {
namespace {

// The pixel whose wavelength on the built-in calibration lies nearest `nm`.
int PixelOf(double nm) {
  // Checks every pixel against the built-in curve 337.6 + 0.34536·q + 0.000032·q². For 546.074 nm,
  // pixel 573 gives about 545.998 and pixel 574 about 546.380, so the result is 573.
  int nearest = 0;
  for (int p = 0; p < PixelCount; ++p) {
    const auto at = [](int q) { return 337.6 + 0.34536 * q + 0.000032 * q * q; };
    // The strict < keeps the lower pixel on a tie.
    if (std::fabs(at(p) - nm) < std::fabs(at(nearest) - nm)) nearest = p;
  }
  return nearest;
}

QKeyCombination Alt(Qt::Key key) { return QKeyCombination(Qt::AltModifier, key); }

// The topmost row of the trace's blue in column x, or -1.
int TopOfTrace(const QImage& image, int x) {
  // Scans down from row 0, so the first exact blue is the peak of the trace in that column.
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(x, y) == qRgb(0, 0, 255)) return y;
  }
  return -1;
}

class WindowMenu : public WindowTest {
protected:
  // The client column the graph put `pixel` on.
  int columnOf(int pixel) {
    // The pixel index is scaled by XScale and floored, then shifted right by the left margin.
    return static_cast<int>(std::floor(pixel * static_cast<double>(unit().graph.XScale))) +
           unit().graph.LeftMargin;
  }
  // The row of the graph's zero is the client height less the bottom margin. Trace heights are
  // measured up from here.
  int baseline() { return window.surface().clientHeight() - unit().graph.BottomMargin; }
};

// Whoever looks at the window can tell a demonstration from the instrument.
TEST_F(WindowMenu, StatusLineNamesTheVirtualInstrument) {
  start();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(WaitUntil(
      [this] { return window.statusLine().instrumentText() == "Virtual instrument"; }, 5s))
      << window.statusLine().instrumentText().toStdString();
}

TEST_F(WindowMenu, LiveTraceShowsTheLampsLines) {
  start();
  ASSERT_FALSE(HasFatalFailure());
  const QImage image = clientImage();
  ASSERT_EQ(image.size(), QSize(528, 317));
  const struct {
    const char* line;
    double nm;
    bool strong;
  } lines[] = {
      {"Hg 435.8 nm", 435.833, true},        {"Hg 546.1 nm", 546.074, true},
      {"Ar 763.5 nm", 763.511, true},        {"Ar 811.5 nm", 811.531, true},
      {"no line at 1100 nm", 1100.0, false},
  };
  for (const auto& l : lines) {
    // Each wavelength goes to its nearest pixel, then to a client column, and the height of the
    // trace's top above the baseline is taken there.
    const int x = columnOf(PixelOf(l.nm));
    const int top = TopOfTrace(image, x);
    ASSERT_GE(top, 0) << l.line << ": no trace in column " << x;
    const int height = baseline() - top;
    // A strong line must rise above half the baseline; where the lamp has no line, the trace must
    // stay under an eighth of it.
    if (l.strong) {
      EXPECT_GT(height, baseline() / 2) << l.line << " in column " << x;
    } else {
      EXPECT_LT(height, baseline() / 8) << l.line << " in column " << x;
    }
  }
}

TEST_F(WindowMenu, SaveWritesTheScanWithItsWavelengths) {
  start();
  ASSERT_FALSE(HasFatalFailure());
  choose("&File", "&Save");
  // Save runs inside the posted click, so the test waits for the file before checking that no box
  // came up.
  ASSERT_TRUE(WaitUntil([this] { return std::filesystem::exists(dir / "spectrum.dat"); }));
  ASSERT_TRUE(answered()) << "Save shows no box";
  // The file is replaced without asking; the status line tells it is written,
  // and where.
  const std::string saved =
      "Saved spectrum.dat in " + Utf8FromPath(std::filesystem::canonical(dir.path()));
  // The expected folder is given in canonical form, with symlinks resolved.
  EXPECT_TRUE(WaitUntil([&] { return window.statusLine().seriesText().toStdString() == saved; }))
      << window.statusLine().seriesText().toStdString();

  const std::vector<std::string> lines = CrLfLines(dir / "spectrum.dat");
  ASSERT_EQ(lines.size(), 2051u);
  // The first line is pixel 0 at 337.6 nm and the last is 1180.1 nm.
  EXPECT_TRUE(lines.front().starts_with("  337.6  ")) << lines.front();
  EXPECT_TRUE(lines.back().starts_with(" 1180.1  ")) << lines.back();
  // The lamp's scan, not the zeroed buffer of the start-up.
  const std::string dark = "  0.000E+000";
  // At least one value differs from zero, so the saved data came from a scan.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [&](const std::string& line) { return !line.ends_with(dark); }));
}

TEST_F(WindowMenu, StartEpRecordsTwoEpisodes) {
  start();
  ASSERT_FALSE(HasFatalFailure());
  const std::filesystem::path file = recordSeries("run", "2");
  ASSERT_TRUE(std::filesystem::exists(file)) << person.transcript();
  EXPECT_EQ(std::filesystem::file_size(file), 16408u);

  const std::string bytes = Contents(file);
  Scan header{};
  // Decodes the first record's fields into a Scan. The slots checked are the typed episode total,
  // the delay, OneSlot and C3Slot.
  episodic::DecodeRecord(reinterpret_cast<const std::byte*>(bytes.data()), header);
  EXPECT_EQ(header[episodic::EpisodeTotalSlot], 2.0f);
  EXPECT_EQ(header[episodic::DelaySlot], 0.0f);
  EXPECT_EQ(header[episodic::OneSlot], 1.0f);
  EXPECT_EQ(header[episodic::C3Slot], 337.6f);
  EXPECT_TRUE(window.statusLine().seriesText().isEmpty()) << "the series is over";
}

TEST_F(WindowMenu, ConvertEpWritesTwoValuesPerLine) {
  start();
  ASSERT_FALSE(HasFatalFailure());
  const std::filesystem::path record = recordSeries("run", "2");
  ASSERT_EQ(std::filesystem::file_size(record), 16408u);

  // Message replies match by substring, so each Press names part of its box's text. The file
  // chosen is the record just made.
  person.will({
      ChooseFile("Convert Episodic to text... creates *.EP1x", "run.EP1"),
      Accept("Number of Episodes to skip"),
      Press("c1=0.690720021725 c2=0.000128000000 c3=337.600", QMessageBox::Ok),
      Press("Spectral episodes = 2", QMessageBox::Ok),
  });
  choose("&File", "&Convert EP");
  ASSERT_TRUE(answered());

  // Written beside the record in the current folder, under the name the dialog caption announces.
  const std::vector<std::string> lines = CrLfLines(dir / "run.EP1x");
  ASSERT_EQ(lines.size(), 2051u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    // Every line holds three whitespace-separated fields and ends with a space.
    ASSERT_EQ(words.size(), 3u) << "line " << i << ": \"" << lines[i] << "\"";
    ASSERT_TRUE(lines[i].ends_with(" ")) << "line " << i;
  }
  // lines[1] is pixel 1: 337.6 + 0.34536 + 0.000032 ≈ 337.945, printed as 337.9, followed by the
  // episode count 2 written as 2.000E+000.
  EXPECT_EQ(lines[1].substr(0, 20), "  337.9  2.000E+000 ") << "the header's count in line 1";
}

TEST_F(WindowMenu, UnitCalCoefficientsWritesTheSettingsFile) {
  start();
  ASSERT_FALSE(HasFatalFailure());
  // c1 and c3 are typed, and c2 keeps its default.
  person.will({
      Type("Unit 1 c1", "0.8"),
      Accept("Unit 1 c2"),
      Type("Unit 1 c3 (starting wavelength)", "340"),
  });
  choose("&Setup", "Unit Cal Coefficients");
  ASSERT_TRUE(answered());

  // The exact bytes: one [Cal] section with CR LF line ends, c1, c2 and c4 with 12 decimals, and
  // c3 with 3.
  EXPECT_EQ(Contents(settingsFile),
            "[Cal]\r\nc1=0.400000005960\r\nc2=0.000032000000\r\nc3=340.000\r\n"
            "c4=0.000000000000\r\n");
  // The fixture pointed XDG_CONFIG_HOME at dir/config, so the file lands under the test's folder.
  EXPECT_EQ(settingsFile, dir / "config" / "RaZezi" / "virtual-instrument" / "RAZezi.ini");

  // The new calibration holds at once.
  choose("&File", "&Save");
  ASSERT_TRUE(WaitUntil([this] { return std::filesystem::exists(dir / "spectrum.dat"); }));
  // The first wavelength now starts at the new c3, 340.
  EXPECT_TRUE(CrLfLines(dir / "spectrum.dat").front().starts_with("  340.0  "));
}

TEST_F(WindowMenu, StatusLineReadsThePixelUnderThePointer) {
  start();
  ASSERT_FALSE(HasFatalFailure());
  QWidget* plot = window.centralWidget();
  EXPECT_EQ(plot->size(), QSize(528, 317));
  const QRect status = window.statusLine().geometry();
  // In window geometry, the status line's top lies at or below the plot's bottom edge.
  EXPECT_GE(status.top(), plot->geometry().bottom()) << "the status line lies under the plot";
  EXPECT_GT(status.height(), 0);

  // The top of the Hg 546.1 nm line.
  const int x = columnOf(PixelOf(546.074));
  const int top = TopOfTrace(clientImage(), x);
  // The pointer goes to the peak row of that column, where the trace is.
  QTest::mouseMove(plot, QPoint(x, top));
  ASSERT_TRUE(WaitUntil([this] { return !window.statusLine().pointerText().isEmpty(); }, 5s));
  const std::string text = window.statusLine().pointerText().toStdString();
  EXPECT_TRUE(text.starts_with("Pixel 573  546.0 nm  ")) << text;

  // The margin left of the plot reads nothing.
  QTest::mouseMove(plot, QPoint(5, top));
  EXPECT_TRUE(WaitUntil([this] { return window.statusLine().pointerText().isEmpty(); }, 5s));
}

// Each item's access key after Alt and its menu's key, as the menu shows
// them underlined. "Start &EP" and "&Exit" share E: the first E selects Start
// EP, the second Exit, and Enter runs the selected item.
TEST_F(WindowMenu, AccessKeysRunTheirItems) {
  start();
  ASSERT_FALSE(HasFatalFailure());
  const struct {
    const char* keys;
    std::vector<QKeyCombination> typed;
    std::vector<Reply> replies;
    // Each case gives the keys to type, the boxes they open with their answers, and a condition
    // that shows the command ran.
    std::function<bool()> happened;
  } cases[] = {
      {"Alt+F S",
       {Alt(Qt::Key_F), Qt::Key_S},
       {},
       [this] { return std::filesystem::exists(dir / "spectrum.dat"); }},
      {"Alt+F E Enter",
       {Alt(Qt::Key_F), Qt::Key_E, Qt::Key_Return},
       {Cancel("Select number of Episodes (1=Continuous)")},
       [] { return true; }},
      {"Alt+F P", {Alt(Qt::Key_F), Qt::Key_P}, {}, [this] { return unit().EpisodesLeft[1] == 1; }},
      {"Alt+F C",
       {Alt(Qt::Key_F), Qt::Key_C},
       {CancelFile("Convert Episodic to text... creates *.EP1x")},
       [] { return true; }},
      {"Alt+S Enter",
       {Alt(Qt::Key_S), Qt::Key_Return},
       {Cancel("Unit 1 c1"), Cancel("Unit 1 c2"), Cancel("Unit 1 c3 (starting wavelength)")},
       [this] { return std::filesystem::exists(settingsFile); }},
  };
  // The cases run in order on one window, so a file one case writes stays for the later ones. Each
  // case waits up to 10 s for its effect, then for its boxes to close, then checks that no menu
  // stayed open.
  for (const auto& c : cases) {
    person.will(c.replies);
    typeKeys(c.typed);
    EXPECT_TRUE(WaitUntil(c.happened, 10s)) << c.keys;
    EXPECT_TRUE(answered()) << c.keys;
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.keys << ": a menu stayed open";
  }
}

enum class ExitWay { MenuWithTheMouse, AccessKeys, CloseBox };

class WindowExit : public WindowMenu, public testing::WithParamInterface<ExitWay> {};

TEST_P(WindowExit, ShutsTheInstrumentDownOnce) {
  start();
  ASSERT_FALSE(HasFatalFailure());
  switch (GetParam()) {
    case ExitWay::MenuWithTheMouse:
      choose("&File", "&Exit");
      break;
    case ExitWay::AccessKeys:
      // Alt+F opens File, the first E selects Start EP, the second E selects Exit, and Return runs
      // it.
      typeKeys({Alt(Qt::Key_F), Qt::Key_E, Qt::Key_E, Qt::Key_Return});
      break;
    case ExitWay::CloseBox:
      // Posted like choose(), so close() runs inside the wait below.
      QTimer::singleShot(0, &window, [this] { window.close(); });
      break;
  }
  ASSERT_TRUE(WaitUntil([this] { return !window.isVisible(); })) << "the window stayed open";
  // The window's timer has stopped once the window is hidden.
  EXPECT_FALSE(window.timer().enabled());
  // What the program entry does after its event loop.
  platform().runExitHooks();
  const std::vector<std::string> calls = driverCalls();
  // Whichever of the window's close and the exit hooks reaches the driver first, the log must show
  // exactly one DriverClose(), as its last call.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DriverClose()"), 1);
  EXPECT_EQ(calls.back(), "DriverClose()");
}

// The third argument names each instance, e.g.
// Ways/WindowExit.ShutsTheInstrumentDownOnce/CloseBox.
INSTANTIATE_TEST_SUITE_P(Ways, WindowExit,
                         testing::Values(ExitWay::MenuWithTheMouse, ExitWay::AccessKeys,
                                         ExitWay::CloseBox),
                         [](const testing::TestParamInfo<ExitWay>& info) {
                           switch (info.param) {
                             case ExitWay::MenuWithTheMouse:
                               return "MenuWithTheMouse";
                             case ExitWay::AccessKeys:
                               return "AccessKeys";
                             case ExitWay::CloseBox:
                               return "CloseBox";
                           }
                           return "";
                         });

}  // namespace
}  // namespace razezi::e2e
