// The Measure menu in the real window on the virtual instrument's scenes: a
// dark, a reference and the absorbance of the sample's absorber, read with
// the pointer as a user reads it off the status line.
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "app/qt/status_line.h"
#include "calibration/calibration_store.h"
#include "sim/absorber.h"
#include "window_fixture.h"

namespace razezi::e2e {
namespace {

class WindowMeasure : public WindowTest {
protected:
  WindowMeasure() {
    scene("lamp");
    ::setenv("RAZEZI_SIM_SCENE", sceneFile().c_str(), 1);
  }
  ~WindowMeasure() override { ::unsetenv("RAZEZI_SIM_SCENE"); }

  std::filesystem::path sceneFile() const { return dir / "scene"; }
  // What the instrument sees from its next exposure on, the file replaced
  // whole; the exposure under way is let finish.
  void scene(const char* name) {
    std::ofstream(dir / "scene.new", std::ios::binary) << name << '\n';
    std::filesystem::rename(dir / "scene.new", sceneFile());
    Spend(400ms);
  }
  // Waits for `scans` more complete scans.
  bool scansTaken(std::uint64_t scans) {
    const std::uint64_t from = unit().ScansTaken;
    return WaitUntil([this, from, scans] { return unit().ScansTaken >= from + scans; });
  }
};

TEST_F(WindowMeasure, PointerOnTheAbsorbersBandReadsItsWavelengthAndAbsorbance) {
  constexpr int Scans = 16;
  start();
  ASSERT_FALSE(HasFatalFailure());
  person.will({Type("Average Scans", std::to_string(Scans))});
  choose("&Measure", "Average &Scans...");
  ASSERT_TRUE(answered());

  scene("dark");
  choose("&Measure", "Take &Dark");
  ASSERT_TRUE(WaitUntil([this] { return unit().measurement->dark.has_value(); }));
  scene("blank");
  choose("&Measure", "Take &Reference");
  ASSERT_TRUE(WaitUntil([this] { return unit().measurement->reference.has_value(); }));
  scene("sample");
  choose("&Measure", "&Absorbance");
  // The block under way may hold scans of the blank: the next is the
  // sample's alone.
  ASSERT_TRUE(scansTaken(2 * Scans + 2));

  // The point the plot drew nearest the band's peak.
  constexpr double Peak = 536.0;
  const MeasuredGraph& graph = unit().graph.Measured;
  ASSERT_GT(graph.Length, 0u) << "no absorbance drawn";
  std::size_t nearest = 0;
  double distance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < graph.Length; ++i) {
    const double nm = Wavelength(unit().cal, graph.FirstPixel + static_cast<int>(i), 1);
    if (graph.Drawn[i] && std::fabs(nm - Peak) < distance) {
      nearest = i;
      distance = std::fabs(nm - Peak);
    }
  }
  QTest::mouseMove(window.centralWidget(),
                   QPoint(graph.Points[nearest].x, graph.Points[nearest].y));
  ASSERT_TRUE(
      WaitUntil([this] { return window.statusLine().pointerText().startsWith("Pixel "); }, 5s));

  const std::string text = window.statusLine().pointerText().toStdString();
  int pixel = 0;
  double nm = 0;
  double absorbance = 0;
  ASSERT_EQ(std::sscanf(text.c_str(), "Pixel %d %lf nm A %lf", &pixel, &nm, &absorbance), 3)
      << text;
  EXPECT_NEAR(nm, Peak, 0.5) << text;
  EXPECT_NEAR(absorbance, sim::AbsorberAbsorbance(nm), 0.05) << text;
  RecordProperty("reading", text);
}

}  // namespace
}  // namespace razezi::e2e
