/*
 * Tests the readout that turns a pointer position over the drawn spectrum into a pixel, its count
 * and its wavelength, and the status texts of a running series of episodes. Plot wraps a TestRig
 * with the built-in calibration and a raster of a chosen size. Its show copies a scan into the
 * unit and draws it, which fills the graph's trace points that PixelsAtColumn and ReadPointer then
 * read back. DrawnAt derives the expected pixels from those same trace points, so the column
 * mapping is checked against the drawing and not against a formula. The series tests set the
 * unit's episode fields by hand and call ReadSeries, SeriesText and WaitText without running a
 * scan cycle.
 */
#include "acquisition/pointer_readout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/spectrum_graph.h"
#include "calibration/calibration_store.h"
#include "test_rig.h"

namespace razezi {
namespace {

using test::TestRig;
using Phase = SeriesReading::Phase;

// Quiet NaN, used as a count the graph has to place and as a count in the pointer text.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// What the graph drew: pixel numbers by the column their trace point landed
// on, taken from the trace itself. The readout must invert exactly this.
std::optional<PixelSpan> DrawnAt(const Unit& unit, int x) {
  // The trace holds PlotPixels + 1 points, one for each pixel from FirstPixel to FirstPixel +
  // PlotPixels inclusive.
  const Trace& trace = unit.graph.TracePoints[unit.ActiveChannel];
  const int points = unit.PlotPixels + 1;
  std::optional<PixelSpan> on;
  for (int i = 0; i < points; ++i) {
    if (trace[static_cast<std::size_t>(i)].x != x) continue;
    // The first point found on the column opens the span and later points on it only move its end,
    // so at about four pixels a column a span reads like 0 to 4.
    if (!on) on = PixelSpan{unit.FirstPixel + i, unit.FirstPixel + i};
    on->last = unit.FirstPixel + i;
  }
  if (on) return on;
  // No point on the column: the segment that crosses it, if any does.
  for (int i = 0; i + 1 < points; ++i) {
    // Strictly between two neighbours happens only when the plot has more columns than points; the
    // span is then the two pixels at the segment's ends.
    if (trace[static_cast<std::size_t>(i)].x < x && x < trace[static_cast<std::size_t>(i) + 1].x) {
      return PixelSpan{unit.FirstPixel + i, unit.FirstPixel + i + 1};
    }
  }
  // Columns left of the first point or right of the last, such as -1 and width + 1, have no span.
  return std::nullopt;
}

// unit is declared after rig, so the reference binds to a rig that is already constructed.
struct Plot {
  TestRig rig;
  Unit& unit = rig.unit;

  // The defaults match the window as it opens; every Plot in these tests keeps the height 317.
  explicit Plot(int width = 528, int height = 317) {
    // No settings file: the built-in calibration.
    LoadCalibration(unit.cal, unit.settingsFile, '.');
    unit.Spectrum = std::make_unique<Scan>();
    // The graph sizes its plot area from this raster, so the width sets the pixels per column.
    rig.platform.raster().resize(width, height);
  }
  void show(const Scan& scan) {
    *unit.Spectrum = scan;
    ShowScan(unit, scan);
  }
  // Always reads channel 1's trace, whatever ActiveChannel holds.
  const Trace& trace() const { return unit.graph.TracePoints[1]; }
  // Bottom row of the plot. It is hard-coded from the default height, which is valid because no
  // test changes the height.
  int baseline() const { return 317 - unit.graph.BottomMargin; }
};

struct ColumnCase {
  int width;
  int firstPixel;
  int plotPixels;
};

TEST(PointerReadout, EveryColumnGivesThePixelsTheGraphDrewThere) {
  const ColumnCase cases[] = {
      {528, 0, 2050},                   // the window as it opens: about four pixels a column
      {2069, 0, 2050},                  // exactly one column a pixel
      {5000, 0, 2050},                  // stretched: columns between trace points
      {528, 100, 1000}, {21, 0, 2050},  // two columns for the whole scan
  };
  for (const ColumnCase& c : cases) {
    Plot plot(c.width);
    plot.unit.FirstPixel = c.firstPixel;
    plot.unit.PlotPixels = c.plotPixels;
    plot.show(Scan{});
    // Runs one column past each edge so the columns outside the plot are checked as well.
    for (int x = -1; x <= c.width + 1; ++x) {
      ASSERT_EQ(PixelsAtColumn(plot.unit.graph, c.firstPixel, c.plotPixels, x),
                DrawnAt(plot.unit, x))
          << "width " << c.width << ", first pixel " << c.firstPixel << ", column " << x;
    }
  }
}

TEST(PointerReadout, ColumnsOfTheWorkedExample) {
  Plot plot;
  plot.show(Scan{});
  const GraphState& graph = plot.unit.graph;
  // Column 18 is the first plot column. 2050 pixels spread over columns 18 to 527 come to about
  // 4.03 a column, so column 18 gets 0 to 4 and column 19 gets 5 to 8.
  EXPECT_EQ(PixelsAtColumn(graph, 0, 2050, 17), std::nullopt) << "the left margin";
  EXPECT_EQ(PixelsAtColumn(graph, 0, 2050, 18), (PixelSpan{0, 4}));
  EXPECT_EQ(PixelsAtColumn(graph, 0, 2050, 19), (PixelSpan{5, 8}));
  EXPECT_EQ(PixelsAtColumn(graph, 0, 2050, 527), (PixelSpan{2050, 2050}));
  EXPECT_EQ(PixelsAtColumn(graph, 0, 2050, 528), std::nullopt);
}

TEST(PointerReadout, NoPixelWhileTheScaleDrawsNoTrace) {
  // With a default GraphState no trace has been drawn, so even a column inside the margin finds
  // nothing.
  GraphState fresh;
  fresh.LeftMargin = 18;
  EXPECT_EQ(PixelsAtColumn(fresh, 0, 2050, 18), std::nullopt) << "no trace drawn yet";

  Plot narrow(19);  // one column short of a plot: the scale is 0
  narrow.show(Scan{});
  EXPECT_EQ(PixelsAtColumn(narrow.unit.graph, 0, 2050, 18), std::nullopt);

  GraphState outside;
  // FirstPixel 1500 plus PlotPixels 1000 reaches past the scan, and no trace exists, so the result
  // is nothing.
  outside.XScale = 0.25f;
  EXPECT_EQ(PixelsAtColumn(outside, 1500, 1000, 20), std::nullopt) << "beyond the scan";
}

// A line at pixel 573 (Hg 546.1 nm on the default calibration): its column
// holds pixels 572 to 575 at very different heights.
Scan LineAt573() {
  // A flat 300 with a three-pixel peak, so the pixels in one column differ widely in height.
  Scan scan;
  scan.fill(300);
  scan[572] = 1500;
  scan[573] = 3000;
  scan[574] = 1500;
  return scan;
}

struct PointerCase {
  const char* where;
  int y;  // the row, from the row of a count
  int pixel;
};

TEST(PointerReadout, PixelNearestThePointersRowInItsColumn) {
  Plot plot;
  plot.show(LineAt573());
  const int column = plot.trace()[573].x;
  // Pins the column, because other tests hard-code 160 as the column of the line.
  ASSERT_EQ(column, 160);
  // Row at which the graph drew a pixel's trace point. A higher count gives a smaller row.
  const auto rowOf = [&](int pixel) { return plot.trace()[static_cast<std::size_t>(pixel)].y; };
  // Pixels 572 and 574 both hold 1500 and so share a row; the tie goes to the lower pixel. At the
  // baseline, 575 with 300 is the lowest point in the column.
  const PointerCase cases[] = {
      {"the peak", rowOf(573), 573},
      {"above the peak", 0, 573},
      {"half height: the lower of the two", rowOf(572), 572},
      {"the foot", rowOf(575), 575},
      {"the baseline", plot.baseline(), 575},
  };
  for (const PointerCase& c : cases) {
    const std::optional<PointerReading> reading = ReadPointer(plot.unit, column, c.y);
    ASSERT_TRUE(reading.has_value()) << c.where;
    EXPECT_EQ(reading->pixel, c.pixel) << c.where;
    // The count comes back from the scan buffer at the chosen pixel, not from the drawing.
    EXPECT_EQ(reading->count, LineAt573()[static_cast<std::size_t>(c.pixel)]) << c.where;
  }
  const std::optional<PointerReading> peak = ReadPointer(plot.unit, column, rowOf(573));
  ASSERT_TRUE(peak.has_value());
  // Pixel 573's wavelength on the built-in calibration, with one decimal and the '.' separator.
  EXPECT_EQ(peak->wavelength, "546.0");
}

TEST(PointerReadout, NothingOutsideThePlotArea) {
  Plot plot;
  plot.show(LineAt573());
  const struct {
    int x, y;
  } outside[] = {{17, 100}, {528, 100}, {160, -1}, {160, plot.baseline() + 1}, {-5, -5}};
  for (const auto& p : outside) {
    EXPECT_EQ(ReadPointer(plot.unit, p.x, p.y).has_value(), false) << p.x << ", " << p.y;
  }
  EXPECT_TRUE(ReadPointer(plot.unit, 18, plot.baseline()).has_value()) << "the plot's corner";
}

TEST(PointerReadout, NothingOnceTheScanBufferIsReleased) {
  Plot plot;
  plot.show(LineAt573());
  // The graph still holds its trace, yet the readout needs the scan buffer to report a count.
  plot.unit.Spectrum.reset();
  EXPECT_EQ(ReadPointer(plot.unit, 160, 100).has_value(), false);
}

TEST(PointerReadout, NaNCountLiesOnTheBaselineAsTheGraphDrawsIt) {
  Plot plot;
  Scan scan = LineAt573();
  // The graph draws a NaN count on the baseline, so a pointer on the baseline picks 575 there.
  scan[575] = NaN;
  plot.show(scan);
  const std::optional<PointerReading> reading = ReadPointer(plot.unit, 160, plot.baseline());
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->pixel, 575);
  EXPECT_TRUE(std::isnan(reading->count));
}

TEST(PointerReadout, StretchedPlotReadsTheNearerEndOfTheSegment) {
  Plot plot(5000);
  Scan scan;
  scan.fill(0);
  scan[1000] = 4095;  // the segment from 999 rises from the baseline to row 0
  plot.show(scan);
  // The integer midpoint between the two points' columns; the assert keeps it off 999's own
  // column, so it falls on the segment.
  const int between = (plot.trace()[999].x + plot.trace()[1000].x) / 2;
  ASSERT_LT(plot.trace()[999].x, between);
  // Row 0 is nearer pixel 1000's point at the top, and the baseline is nearer 999's point at the
  // bottom.
  const std::optional<PointerReading> high = ReadPointer(plot.unit, between, 0);
  const std::optional<PointerReading> low = ReadPointer(plot.unit, between, plot.baseline());
  ASSERT_TRUE(high && low);
  EXPECT_EQ(high->pixel, 1000);
  EXPECT_EQ(low->pixel, 999);
}

struct TextCase {
  int pixel;
  float count;
  const char* wavelength;
  char separator;
  const char* text;
};

TEST(PointerReadout, PointerTexts) {
  // Whole counts print as integers and -0 prints as 0. 12.5 and 1e10 print with a three-decimal
  // mantissa and a three-digit exponent using the given separator, and NaN prints as NAN.
  const TextCase cases[] = {
      {573, 3012, "546.0", '.', "Pixel 573  546.0 nm  3012"},
      {0, -5, "337.6", '.', "Pixel 0  337.6 nm  -5"},
      {0, -0.0f, "337.6", '.', "Pixel 0  337.6 nm  0"},
      {0, 12.5f, "337.6", ',', "Pixel 0  337.6 nm  1,250E+001"},
      {2050, 1e10f, "1180.1", '.', "Pixel 2050  1180.1 nm  1.000E+010"},
      {1, NaN, "337.9", '.', "Pixel 1  337.9 nm  NAN"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(PointerText(PointerReading{c.pixel, c.count, c.wavelength}, c.separator), c.text);
  }
}

struct SeriesCase {
  const char* state;
  bool operatorPrompt;
  bool armed;
  bool delayPending;
  std::uint32_t delayMs, elapsedMs;
  std::int32_t left;
  Phase phase;
  std::uint32_t msToNext;
};

TEST(PointerReadout, SeriesPhases) {
  // The phase comes from the fields in order: a zero EpisodesLeft[1] while a delay is pending
  // stalls, an unarmed operator prompt waits for arming, a pending delay shows what is left of it
  // (5000 - 800 = 4200), and anything else is recording.
  const SeriesCase cases[] = {
      {"waits for the next scan", false, false, false, 0, 0, 3, Phase::Recording, 0},
      {"counts a delay", false, false, true, 5000, 800, 3, Phase::Delay, 4200},
      // The cycle adds a whole scan time: it may pass the delay before the
      // tick that ends it, and the wait left must not wrap around.
      {"has counted past the delay", false, false, true, 5000, 5100, 3, Phase::Delay, 0},
      {"waits for the operator", true, false, false, 0, 0, 3, Phase::AwaitingArming, 0},
      {"has been armed", true, true, false, 0, 0, 3, Phase::Recording, 0},
      {"failed to write", false, false, true, 5000, 0, 0, Phase::Stalled, 0},
  };
  for (const SeriesCase& c : cases) {
    TestRig rig;
    Unit& unit = rig.unit;
    unit.EpisodicActive = true;
    unit.EpisodeTotal = 5;
    unit.EpisodeCounter = 2;
    unit.OperatorPrompt = c.operatorPrompt;
    unit.CaptureArmed = c.armed;
    unit.DelayPending = c.delayPending;
    unit.EpisodeDelayMs = c.delayMs;
    unit.DelayElapsedMs = c.elapsedMs;
    unit.EpisodesLeft[1] = c.left;
    const std::optional<SeriesReading> reading = ReadSeries(unit);
    ASSERT_TRUE(reading.has_value()) << c.state;
    EXPECT_EQ(reading->phase, c.phase) << c.state;
    EXPECT_EQ(reading->msToNext, c.msToNext) << c.state;
    // The episode number is EpisodeCounter, which is 2 in every case.
    EXPECT_EQ(reading->episode, 2u) << c.state;
  }
  // A rig whose EpisodicActive was never set runs no series, so there is nothing to read.
  TestRig idle;
  EXPECT_EQ(ReadSeries(idle.unit).has_value(), false);
}

TEST(PointerReadout, SeriesTexts) {
  EXPECT_EQ(SeriesText({3, 5, Phase::Delay, 4200}, '.'), "Episode 3 of 5: next in 4.2 s");
  // A total of 100,000,000 episodes is shown as continuous instead of "of" a count.
  EXPECT_EQ(SeriesText({1, 100'000'000, Phase::AwaitingArming, 0}, '.'),
            "Episode 1 (continuous): press Space to record");
  EXPECT_EQ(SeriesText({0, 2, Phase::Recording, 0}, '.'), "Episode 0 of 2: recording");
  EXPECT_EQ(SeriesText({4, 9, Phase::Stalled, 0}, '.'),
            "Episode 4 of 9: write failed, Stop EP ends it");
}

// Under a minute the wait rounds up to tenths, so 1 ms reads 0.1 and 4201 ms reads 4.3. Beyond
// that it rounds up to whole seconds: 59,901 ms gives 60 s, which is 1:00. The uint32 maximum
// comes to 4,294,968 s, which is 1193:02:48, so hours do not wrap.
TEST(PointerReadout, WaitTextsRoundUp) {
  const struct {
    std::uint32_t ms;
    char separator;
    const char* text;
  } cases[] = {
      {0, '.', "0.0 s"},
      {1, '.', "0.1 s"},
      {4200, '.', "4.2 s"},
      {4201, '.', "4.3 s"},
      {4200, ',', "4,2 s"},
      {59'900, '.', "59.9 s"},
      {59'901, '.', "1:00"},
      {120'500, '.', "2:01"},
      {3'599'000, '.', "59:59"},
      {3'600'000, '.', "1:00:00"},
      {4'294'967'295u, '.', "1193:02:48"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WaitText(c.ms, c.separator), c.text) << c.ms << " ms";
  }
}

}  // namespace
}  // namespace razezi
