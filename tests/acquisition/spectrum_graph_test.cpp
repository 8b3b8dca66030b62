/*
 * Tests the spectrum graph: the scales and margins computed for the window's first 528 x 317
 * client area, how pixel numbers map to columns and counts to rows, the frame DoPaint draws, and
 * how ShowScan erases the previous trace before it draws the next. The Graph fixture wraps a
 * TestRig and gives the unit a Scan before any test runs. It reads results back from the raster
 * surface, either pixel by pixel or as the set of every pixel of one color. Most tests call
 * DoPaint before ShowScan, so the trace lands on a painted frame.
 */
#include "acquisition/spectrum_graph.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "test_rig.h"

namespace razezi {
namespace {

using test::TestRig;
using Pixels = std::set<std::pair<int, int>>;

// Infinite counts check that the row mapping clamps them like any other out-of-range value.
constexpr float Inf = std::numeric_limits<float>::infinity();

// The window as it first opens: 528 x 317, an "H" of 6 x 13.
struct Graph {
  TestRig rig;
  Unit& unit = rig.unit;
  RasterSurface& surface = rig.platform.raster();

  Graph() { unit.Spectrum = std::make_unique<Scan>(); }
  // The trace checked everywhere is TracePoints[1]; tests compare its points' x and y with
  // expected columns and rows.
  const Trace& trace() const { return unit.graph.TracePoints[1]; }
  // Reads every client pixel, so whole traces can be compared as sets of pixels rather than probed
  // one at a time.
  Pixels all(Color color) const {
    Pixels out;
    for (int y = 0; y < surface.clientHeight(); ++y) {
      for (int x = 0; x < surface.clientWidth(); ++x) {
        if (surface.pixel(x, y) == color) {
          out.insert({x, y});
        }
      }
    }
    return out;
  }
};

Scan Filled(float value) {
  Scan scan;
  scan.fill(value);
  return scan;
}

// A Gaussian peak of 3500 counts over a floor of 300, with a width of 60 points: at centre it
// gives 3800, and 60 points away 300 + 3500/e ≈ 1588.
Scan Peaked(int centre) {
  Scan scan{};
  for (int i = 0; i < PixelCount; ++i) {
    scan[static_cast<std::size_t>(i)] =
        static_cast<float>(300 + 3500 * std::exp(-std::pow((i - centre) / 60.0, 2)));
  }
  return scan;
}

TEST(SpectrumGraph, ScalesAndMarginsOfTheFirstWindow) {
  Graph g;
  ComputeGraphScale(g.unit);
  // 509 in XScale matches 528 − 18 − 1, and 265 in YScale matches 317 − 52.
  EXPECT_EQ(g.unit.graph.LeftMargin, 18);
  EXPECT_EQ(g.unit.graph.BottomMargin, 52);
  EXPECT_EQ(g.unit.graph.YFullScale, 4095);
  // 509/2050 and 265/4095, as singles.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(g.unit.graph.XScale),
            std::bit_cast<std::uint32_t>(0.2482926845550537f));
  // Comparing bits demands the exact single-precision value, not a near one.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(g.unit.graph.YScale),
            std::bit_cast<std::uint32_t>(0.06471306830644608f));
}

TEST(SpectrumGraph, PixelNumbersLandOnTheirColumns) {
  Graph g;
  ShowScan(g.unit, Filled(0));
  // Columns start at the left margin and the fraction is dropped: point 4 gives 4 × 0.2483 ≈ 0.99,
  // so column 18; point 5 gives ≈ 1.24, so 19; point 2050 reaches 18 + 509 = 527.
  const std::pair<int, int> columns[] = {{0, 18},     {1, 18},     {4, 18},    {5, 19},
                                         {1025, 272}, {2049, 526}, {2050, 527}};
  for (const auto& [point, column] : columns) {
    EXPECT_EQ(g.trace()[static_cast<std::size_t>(point)].x, column) << "point " << point;
  }
}

TEST(SpectrumGraph, CountsLandOnTheirRowsClampedToThePlotArea) {
  // Rows are counted down from the baseline 265: 1000 × 0.0647 ≈ 64.7, giving 265 − 64 = 201, and
  // 2000.5 gives ≈ 129.5, so 136. Counts at or above 4095 and +Inf clamp to row 0; negatives,
  // −Inf, NaN and −0 stay on 265.
  const std::pair<float, int> rows[] = {
      {0, 265},  {1000, 201}, {2000.5f, 136},
      {4095, 0}, {60000, 0},  {-5, 265},
      {Inf, 0},  {-Inf, 265}, {std::numeric_limits<float>::quiet_NaN(), 265},
      {4096, 0}, {-0.0f, 265}};
  Graph g;
  // The scan starts all zero, so only the first eleven points differ.
  Scan scan{};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    scan[i] = rows[i].first;
  }
  ShowScan(g.unit, scan);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(g.trace()[i].y, rows[i].second) << "count " << rows[i].first;
  }
}

TEST(SpectrumGraph, TheFrameIsAGrayOutlineAndAPlotFrameOnWhite) {
  Graph g;
  DoPaint(g.unit);
  struct Probe {
    int x, y;
    Color color;
  };
  const Probe probes[] = {// Outer outline (0, 0, 527, 316): columns 0..526, rows 0..315.
                          {0, 0, Gray},
                          {0, 315, Gray},
                          {526, 315, Gray},
                          {10, 315, Gray},
                          // Never drawn: the last column and row.
                          {527, 0, ButtonFace},
                          {527, 316, ButtonFace},
                          {0, 316, ButtonFace},
                          // Plot frame (17, 0, 527, 267): left border 17, bottom border 266.
                          {17, 0, Gray},
                          {17, 266, Gray},
                          {300, 266, Gray},
                          {526, 100, Gray},
                          {300, 0, Gray},
                          // White inside both, the baseline row included.
                          {18, 265, White},
                          {300, 150, White},
                          {1, 100, White},
                          {16, 100, White},
                          {300, 267, White},
                          {100, 314, White}};
  for (const Probe& p : probes) {
    EXPECT_EQ(g.surface.pixel(p.x, p.y), p.color) << p.x << "," << p.y;
  }
}

TEST(SpectrumGraph, PaintingWhitensEverythingInsideTheOutline) {
  Graph g;
  DoPaint(g.unit);
  ShowScan(g.unit, Peaked(900));
  // Asserted first so the check after the repaint cannot pass only because nothing blue was drawn.
  ASSERT_FALSE(g.all(Blue).empty());
  DoPaint(g.unit);
  EXPECT_TRUE(g.all(Blue).empty());
}

TEST(SpectrumGraph, AScanOfZerosRunsAlongTheBaselineToThePlotFrame) {
  Graph g;
  DoPaint(g.unit);
  ShowScan(g.unit, Filled(0));
  Pixels expected;
  // Column 527, where point 2050 maps, is never drawn, so the expected line ends on the plot
  // frame's right border at 526.
  for (int x = 18; x <= 526; ++x) {
    expected.insert({x, 265});
  }
  EXPECT_EQ(g.all(Blue), expected);
}

TEST(SpectrumGraph, OnlyTheLatestOfTwoTracesRemains) {
  // Equal blue sets between a trace drawn twice and one drawn once show the first peak left no
  // blue behind.
  Graph twice;
  DoPaint(twice.unit);
  ShowScan(twice.unit, Peaked(500));
  ShowScan(twice.unit, Peaked(1500));
  Graph once;
  DoPaint(once.unit);
  ShowScan(once.unit, Peaked(1500));
  EXPECT_EQ(twice.all(Blue), once.all(Blue));
}

TEST(SpectrumGraph, ErasingATraceAlongTheTopRowWhitensTheFrameUnderIt) {
  Graph g;
  DoPaint(g.unit);
  // 5000 is above full scale, so every point clamps to row 0, over the frame's top border.
  ShowScan(g.unit, Filled(5000));
  for (const int x : {18, 300, 526}) {
    EXPECT_EQ(g.surface.pixel(x, 0), Blue) << x;
  }
  ShowScan(g.unit, Filled(0));
  for (const int x : {18, 300, 526}) {
    // Erasing paints White even where Gray frame lay beneath; column 17, never under the trace,
    // keeps its Gray.
    EXPECT_EQ(g.surface.pixel(x, 0), White) << x;
  }
  EXPECT_EQ(g.surface.pixel(17, 0), Gray);
}

TEST(SpectrumGraph, AfterAResizeTheOldTraceIsErasedWhereItWas) {
  Graph g;
  DoPaint(g.unit);
  ShowScan(g.unit, Filled(3000));  // row 71, columns 18 to 526
  // After this the right border is at column 298 and the baseline at 150 − 52 = 98.
  g.surface.resize(300, 150);
  DoPaint(g.unit);
  EXPECT_EQ(g.surface.pixel(298, 71), Gray);  // the new right border
  ShowScan(g.unit, Filled(0));
  // The old trace crossed that border: a white nick there, nowhere else.
  EXPECT_EQ(g.surface.pixel(298, 71), White);
  EXPECT_EQ(g.surface.pixel(298, 70), Gray);
  EXPECT_EQ(g.surface.pixel(298, 72), Gray);
  for (const Point& p : g.trace()) {
    ASSERT_EQ(p.y, 150 - 52);  // the new baseline
  }
}

TEST(SpectrumGraph, NothingIsDrawnWhileSuppressedOrAfterTheShutdown) {
  // A fresh Graph for each flag keeps one case's flag out of the other.
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "suppressed");
    Graph g;
    DoPaint(g.unit);
    ShowScan(g.unit, Filled(1000));
    const Trace before = g.trace();
    const Pixels picture = g.all(Blue);
    (closed ? g.unit.DeviceClosed : g.unit.GraphSuppressed) = true;
    ShowScan(g.unit, Peaked(1000));
    EXPECT_EQ(g.trace(), before);
    EXPECT_EQ(g.all(Blue), picture);
  }
}

TEST(SpectrumGraph, TinyClientAreasDegenerateWithoutFailing) {
  struct Case {
    int width, height;
  };
  // Sizes at or under the margins of 18 and 52: the test needs only that painting and both scans
  // run to the end.
  for (const Case c : {Case{0, 0}, Case{10, 20}, Case{18, 52}, Case{528, 52}, Case{1, 400}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Graph g;
    g.surface.resize(c.width, c.height);
    DoPaint(g.unit);
    ShowScan(g.unit, Peaked(1000));
    // Infinite counts after a peak force both clamping and an erase on a degenerate plot.
    ShowScan(g.unit, Filled(Inf));
    if (c.height == 52) {
      for (const Point& p : g.trace()) {
        ASSERT_EQ(p.y, 0);  // a plot height of 0 puts every point on row 0
      }
    }
  }
}

}  // namespace
}  // namespace razezi
