/*
 * Tests how a processed spectrum becomes the measured plot: the value axis chosen for each display
 * mode, the tick steps and labels, the pixels drawn on a test raster and the readout under the
 * pointer. Axis tests call ValueAxisRange, TickStep, TickText and SnappedValueAxis directly on
 * hand-built spectra. Drawing tests build a TestRig through Plot, call DrawMeasured, then inspect
 * both the surface's pixels and the points left in the MeasuredGraph. The readout tests rely on
 * those points: ReadMeasuredPointer finds nothing before a drawing and maps a pointer position
 * back to a pixel only inside the plot area.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/plot_axes.h"
#include "acquisition/pointer_readout.h"
#include "acquisition/spectrum_graph.h"
#include "test_rig.h"

namespace razezi {
namespace {

using test::TestRig;

// Tests then change single pixels of this uniform spectrum to make a peak, a gap or a flag.
ProcessedSpectrum Uniform(DisplayMode mode, double value) {
  ProcessedSpectrum spectrum;
  spectrum.mode = mode;
  spectrum.value.fill(value);
  return spectrum;
}

// --- the value axis ---

struct RangeCase {
  const char* name;
  DisplayMode mode;
  double base;         // every pixel
  double peak;         // pixel 1000
  double flaggedPeak;  // pixel 1001, saturated
  // The range ValueAxisRange must give, before any snapping to whole tick steps.
  AxisRange expected;
};

class ValueAxis : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ValueAxis, FollowsTheModesRule) {
  const RangeCase& c = GetParam();
  ProcessedSpectrum spectrum = Uniform(c.mode, c.base);
  spectrum.value[1000] = c.peak;
  spectrum.value[1001] = c.flaggedPeak;
  spectrum.flag[1001] = PixelFlag::Saturated;
  // In every case pixel 1001's saturated value lies far beyond the rest, so each expected range
  // shows that a flagged pixel is left out.
  const AxisRange range = ValueAxisRange(spectrum, 0, PixelCount - 1);
  EXPECT_DOUBLE_EQ(range.low, c.expected.low);
  EXPECT_DOUBLE_EQ(range.high, c.expected.high);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ValueAxis,
    ::testing::Values(
        RangeCase{"CountsAlwaysFullScale", DisplayMode::Counts, 100, 200, 9000, {0, 4095}},
        RangeCase{
            "AbsorbanceFromZeroWithAMarginAbove", DisplayMode::Absorbance, 0.2, 0.9, 7, {0, 0.945}},
        RangeCase{"AbsorbanceBelowZeroStartsUnderTheLowest",
                  DisplayMode::Absorbance,
                  -0.1,
                  0.9,
                  7,
                  {-0.15, 0.95}},
        RangeCase{"AbsorbanceAllAtZeroKeepsOneUnit", DisplayMode::Absorbance, 0, 0, 7, {0, 1}},
        RangeCase{
            "TransmittanceInsideTheUsualRange", DisplayMode::Transmittance, 20, 95, 500, {0, 110}},
        RangeCase{"TransmittanceBeyondReachesTheData",
                  DisplayMode::Transmittance,
                  20,
                  150,
                  500,
                  {0, 157.5}},
        RangeCase{"DarkCorrectedScaledToTheData",
                  DisplayMode::DarkCorrected,
                  100,
                  2100,
                  9000,
                  {0, 2205}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueAxis, WithoutAValidPixelKeepsTheModesUsualExtent) {
  for (const auto& [mode, high] :
       {std::pair{DisplayMode::Absorbance, 1.0}, std::pair{DisplayMode::Transmittance, 110.0},
        std::pair{DisplayMode::DarkCorrected, 4095.0}}) {
    ProcessedSpectrum spectrum = Uniform(mode, 3);
    // Every pixel flagged leaves no usable value, so each mode falls back to its fixed extent; the
    // label names the mode in a failure message.
    spectrum.flag.fill(PixelFlag::ReferenceAtDark);
    EXPECT_EQ(ValueAxisRange(spectrum, 0, PixelCount - 1), (AxisRange{0, high}))
        << ValueAxisLabel(mode);
  }
}

// Pixels 10 and 2000 lie outside the inclusive 100..1999, so the range comes from the 0.5s alone:
// 0..0.525.
TEST(ValueAxis, OnlyThePlottedPixelsCount) {
  ProcessedSpectrum spectrum = Uniform(DisplayMode::Absorbance, 0.5);
  spectrum.value[10] = 3;  // left of the plotted pixels
  spectrum.value[2000] = -2;
  const AxisRange range = ValueAxisRange(spectrum, 100, 1999);
  EXPECT_DOUBLE_EQ(range.low, 0);
  EXPECT_DOUBLE_EQ(range.high, 0.525);
}

TEST(AxisTicks, StepsAreOneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    AxisRange range;
    int maxTicks;
    double step;
  };
  // Each expected step is the smallest 1, 2 or 5 × 10^n no smaller than span / maxTicks: 4095 / 10
  // = 409.5 → 500, 0.945 / 8 = 0.118 → 0.2, 110 / 5 = 22 → 50, 0.5 / 4 = 0.125 → 0.2.
  for (const Case& c :
       {Case{{0, 1}, 5, 0.2}, Case{{0, 1}, 1, 1}, Case{{0, 10}, 10, 1}, Case{{0, 4095}, 10, 500},
        Case{{0, 110}, 5, 50}, Case{{350, 1000}, 6, 200}, Case{{0, 0.945}, 8, 0.2},
        Case{{-0.15, 0.95}, 20, 0.1}, Case{{546, 546.5}, 4, 0.2}}) {
    EXPECT_DOUBLE_EQ(TickStep(c.range, c.maxTicks), c.step)
        << c.range.low << ".." << c.range.high << " in " << c.maxTicks;
  }
}

TEST(AxisTicks, LabelsShowAsManyDecimalsAsTheStepAndNoNegativeZero) {
  struct Case {
    double value, step;
    char separator;
    const char* text;
  };
  // Decimals follow the step: 0.05 gives two, so 0 shows as 0.00; 0.2 × 3, which is
  // 0.6000000000000001 in double, still prints 0.6; -0.0 loses its sign; the separator replaces
  // the point.
  for (const Case& c :
       {Case{0.25, 0.05, '.', "0.25"}, Case{500, 100, '.', "500"}, Case{1000, 200, '.', "1000"},
        Case{0.2 * 3, 0.2, '.', "0.6"}, Case{0.003, 0.001, '.', "0.003"},
        Case{-0.5, 0.5, '.', "-0.5"}, Case{0.4, 0.2, ',', "0,4"}, Case{0, 0.02, '.', "0.00"},
        Case{-0.0, 0.2, '.', "0.0"}}) {
    EXPECT_EQ(TickText(c.value, c.step, c.separator), c.text);
  }
}

// Data as in RangeCase but with no flagged pixel, and the range and step SnappedValueAxis must
// give.
struct SnapCase {
  const char* name;
  DisplayMode mode;
  double base;  // every pixel
  double peak;  // pixel 1000
  int maxTicks;
  AxisRange range;
  double step;
};

TEST(ValueAxis, DataScaledEndsSnapOutwardToWholeStepsFixedEndsStay) {
  // Data-scaled ends move outward to a multiple of the step, as 0..0.945 at step 0.1 becomes 0..1
  // and 0..157.5 at step 20 becomes 0..160; transmittance's 110 top and the counts' 0..4095 stay.
  // With only 2 ticks the widened absorbance range cannot keep a fine step and ends -1..1 at step
  // 1.
  for (const SnapCase& c : {
           SnapCase{"AbsorbanceUpToAWholeStep", DisplayMode::Absorbance, 0.2, 0.9, 10, {0, 1}, 0.1},
           SnapCase{"AbsorbanceNearbyDataKeepTheAxis",
                    DisplayMode::Absorbance,
                    0.2,
                    0.93,
                    10,
                    {0, 1},
                    0.1},
           SnapCase{"AbsorbanceBelowZeroBothEnds",
                    DisplayMode::Absorbance,
                    -0.1,
                    0.9,
                    10,
                    {-0.2, 1},
                    0.2},
           SnapCase{"WideningThatNeedsACoarserStepTakesIt",
                    DisplayMode::Absorbance,
                    -0.1,
                    0.8,
                    2,
                    {-1, 1},
                    1},
           SnapCase{"AbsorbanceAllAtZero", DisplayMode::Absorbance, 0, 0, 10, {0, 1}, 0.1},
           SnapCase{
               "TransmittanceKeepsItsTop", DisplayMode::Transmittance, 20, 95, 10, {0, 110}, 20},
           SnapCase{"TransmittanceBelowZeroSnapsOnlyTheBottom",
                    DisplayMode::Transmittance,
                    -10,
                    95,
                    10,
                    {-20, 110},
                    20},
           SnapCase{"TransmittanceBeyondReachesAWholeStep",
                    DisplayMode::Transmittance,
                    20,
                    150,
                    10,
                    {0, 160},
                    20},
           SnapCase{"CountsKeepFullScale", DisplayMode::Counts, 100, 200, 10, {0, 4095}, 500},
       }) {
    ProcessedSpectrum spectrum = Uniform(c.mode, c.base);
    spectrum.value[1000] = c.peak;
    const TickedAxis axis = SnappedValueAxis(spectrum, 0, PixelCount - 1, c.maxTicks);
    // Snapped ends come from arithmetic on the step, so they are compared within 1e-12 rather than
    // exactly.
    EXPECT_NEAR(axis.range.low, c.range.low, 1e-12) << c.name;
    EXPECT_NEAR(axis.range.high, c.range.high, 1e-12) << c.name;
    EXPECT_DOUBLE_EQ(axis.step, c.step) << c.name;
  }
}

// --- the drawing ---

// The window as it first opens, 528 x 317 with an "H" of 6 x 13, its
// calibration running from 350 nm up by 0.3 nm a pixel.
struct Plot {
  TestRig rig;
  // Members are initialised in declaration order, so rig exists before these references into it
  // are bound.
  Unit& unit = rig.unit;
  RasterSurface& surface = rig.platform.raster();
  const MeasuredGraph& graph = unit.graph.Measured;

  Plot() {
    unit.cal.CalC3[1] = 350;
    unit.cal.CalC1[1] = 0.3f;
    unit.cal.CalC2[1] = 0;
  }
  // Only pixels 0..20 plotted: each pixel some 23 columns apart.
  void fewPixels() { unit.PlotPixels = 20; }
  // Counts pixels of `color` in the rectangle, both corners included.
  int count(Color color, int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) n += surface.pixel(x, y) == color ? 1 : 0;
    }
    return n;
  }
  int everywhere(Color color) const {
    return count(color, 0, 0, surface.clientWidth() - 1, surface.clientHeight() - 1);
  }
  // The boxes of text (one per character but a blank) along row y.
  int textBoxesOnRow(int y) const {
    // A box starts where a text pixel follows a non-text one, so two glyphs touching in this row
    // would count as one.
    int boxes = 0;
    bool inside = false;
    for (int x = 0; x < surface.clientWidth(); ++x) {
      const bool text = surface.pixel(x, y) == TextColor;
      boxes += text && !inside ? 1 : 0;
      inside = text;
    }
    return boxes;
  }
};

// The characters expected to leave a box on a row of text; blanks leave none.
int NonBlank(std::string_view text) {
  int n = 0;
  for (char c : text) n += c != ' ' ? 1 : 0;
  return n;
}

class MeasuredAxes : public ::testing::TestWithParam<DisplayMode> {};

TEST_P(MeasuredAxes, FrameLabelsAndTicksLieAroundThePlotArea) {
  Plot p;
  DrawMeasured(p.unit, Uniform(GetParam(), 1));
  const MeasuredGraph& g = p.graph;
  // The opening window must leave a plot area of at least 300 × 150 for the checks below to mean
  // anything.
  ASSERT_GT(g.Right - g.Left, 300);
  ASSERT_GT(g.Bottom - g.Top, 150);
  // The frame, gray, just outside the plot area.
  for (const auto& [x, y] : {std::pair{g.Left - 1, g.Top - 1}, std::pair{g.Right + 1, g.Bottom + 1},
                             std::pair{g.Left - 1, g.Bottom + 1}, std::pair{g.Right + 1, g.Top}}) {
    // Three corners and one point on the right edge, each one step outside the area, must be gray.
    EXPECT_EQ(p.surface.pixel(x, y), Gray) << x << "," << y;
  }
  // No text inside the plot area; values left of it, wavelengths under it.
  EXPECT_EQ(p.count(TextColor, g.Left, g.Top, g.Right, g.Bottom), 0);
  // Columns up to Left - 2 and rows from Bottom + 2 keep the frame's own row and column out of the
  // text counts.
  EXPECT_GT(p.count(TextColor, 0, g.Top, g.Left - 2, g.Bottom), 0) << "no value labels";
  EXPECT_GT(p.count(TextColor, g.Left, g.Bottom + 2, g.Right, g.Bottom + 18), 0)
      << "no wavelength labels";
  // The mode's unit above the plot, the axis's name at the bottom.
  EXPECT_EQ(p.textBoxesOnRow((g.Top - 1 - 13) / 2 + 6), NonBlank(ValueAxisLabel(GetParam())));
  // Each label row is the middle of a 13-high "H": centred in the Top - 1 rows above the frame for
  // the unit, 3 rows up from the window's bottom for the axis name.
  EXPECT_EQ(p.textBoxesOnRow(p.surface.clientHeight() - 3 - 6), NonBlank(WavelengthAxisLabel));
}

INSTANTIATE_TEST_SUITE_P(EveryMode, MeasuredAxes,
                         ::testing::Values(DisplayMode::Counts, DisplayMode::DarkCorrected,
                                           DisplayMode::Transmittance, DisplayMode::Absorbance));

struct GapCase {
  const char* name;
  std::vector<int> flagged;  // of pixels 0..20
};

class MeasuredGaps : public ::testing::TestWithParam<GapCase> {};

// Only pixels 0..20 are plotted; flagged pixels get 100 %, so a drawn flagged point would leave
// the 55 % row and fail the first check.
TEST_P(MeasuredGaps, FlaggedPixelsBreakTheTrace) {
  Plot p;
  p.fewPixels();
  ProcessedSpectrum spectrum = Uniform(DisplayMode::Transmittance, 55);
  std::vector<bool> flagged(21, false);
  for (int pixel : GetParam().flagged) {
    flagged[static_cast<std::size_t>(pixel)] = true;
    spectrum.flag[static_cast<std::size_t>(pixel)] = PixelFlag::Saturated;
    spectrum.value[static_cast<std::size_t>(pixel)] = 100;  // never drawn
  }
  DrawMeasured(p.unit, spectrum);
  const MeasuredGraph& g = p.graph;
  ASSERT_EQ(g.Length, 21u);
  // The row of 55 %, where every drawn point lies.
  int row = g.Top;
  // The row comes from any unflagged point; with all flagged it stays at Top, and with no blue
  // anywhere both counts below are 0.
  for (std::size_t i = 0; i < 21; ++i) {
    if (!flagged[i]) row = g.Points[i].y;
  }
  // All blue on the surface must lie on that one row.
  EXPECT_EQ(p.everywhere(Blue), p.count(Blue, g.Left, row, g.Right, row))
      << "the trace left its row";
  auto blue = [&](int x) { return p.surface.pixel(x, row) == Blue; };
  for (std::size_t i = 0; i < 21; ++i) {
    const int x = g.Points[i].x;
    // A pixel with no drawn neighbour has no segment through it, so it must show as a dot of its
    // own.
    const bool alone = (i == 0 || flagged[i - 1]) && (i == 20 || flagged[i + 1]);
    if (flagged[i]) {
      EXPECT_FALSE(blue(x)) << "flagged pixel " << i << " drawn";
    } else if (alone) {
      EXPECT_TRUE(blue(x)) << "lone pixel " << i << " not shown";
    }
    // The last point has no columns to its right to check.
    if (i == 20) break;
    const int next = g.Points[i + 1].x;
    // Columns strictly between two points are blue just when both ends are drawn: a flagged pixel
    // breaks both segments that touch it.
    for (int column = x + 1; column < next; ++column) {
      EXPECT_EQ(blue(column), !flagged[i] && !flagged[i + 1])
          << "between pixels " << i << " and " << i + 1 << ", column " << column;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, MeasuredGaps,
    ::testing::Values(GapCase{"None", {}}, GapCase{"One", {10}}, GapCase{"First", {0}},
                      GapCase{"Last", {20}}, GapCase{"ARun", {9, 10, 11}},
                      GapCase{"EveryOtherLeavesLonePixels", {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
                      GapCase{"All", {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                      11, 12, 13, 14, 15, 16, 17, 18, 19, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the negative slope pixel 0 has the longest wavelength, 1000 nm, so it lands at the right
// edge and pixel 2050 at the left.
TEST(MeasuredPlot, WavelengthsRunLeftToRightWhicheverWayThePixelsRun) {
  for (const float c1 : {0.3f, -0.3f}) {
    Plot p;
    p.unit.cal.CalC3[1] = c1 > 0 ? 350 : 1000;
    p.unit.cal.CalC1[1] = c1;
    ProcessedSpectrum spectrum = Uniform(DisplayMode::Absorbance, 0);
    spectrum.value[2050] = 1;
    DrawMeasured(p.unit, spectrum);
    const MeasuredGraph& g = p.graph;
    EXPECT_EQ(g.Points[0].x, c1 > 0 ? g.Left : g.Right) << c1;
    EXPECT_EQ(g.Points[2050].x, c1 > 0 ? g.Right : g.Left) << c1;
    // The absorbance axis starts at 0 here, so zero maps to the bottom row.
    EXPECT_EQ(g.Points[0].y, g.Bottom) << "zero absorbance not at the bottom";
    // 0..1.05 snaps to 0..1.2, 1 at five sixths of the height.
    EXPECT_NEAR(g.Points[2050].y, g.Bottom - (g.Bottom - g.Top) * 5 / 6, 1)
        << "the highest value not where it belongs";
  }
}

TEST(MeasuredPlot, EachDrawingErasesThePreviousTrace) {
  Plot p;
  DrawMeasured(p.unit, Uniform(DisplayMode::Transmittance, 90));
  const int oldRow = p.graph.Points[1000].y;
  DrawMeasured(p.unit, Uniform(DisplayMode::Transmittance, 10));
  EXPECT_NE(p.graph.Points[1000].y, oldRow);
  // No blue may remain on the old row, so the first trace was erased and not merely joined by the
  // second.
  EXPECT_EQ(p.count(Blue, 0, oldRow, p.surface.clientWidth() - 1, oldRow), 0);
  EXPECT_GT(p.everywhere(Blue), 0);
}

// Row by row, so equal vectors mean surfaces equal in size and content.
std::vector<Color> Pixels(const RasterSurface& surface) {
  std::vector<Color> pixels;
  for (int y = 0; y < surface.clientHeight(); ++y) {
    for (int x = 0; x < surface.clientWidth(); ++x) pixels.push_back(surface.pixel(x, y));
  }
  return pixels;
}

// A trace with a gap, lone dots (one in the rightmost column) and runs on
// the bottom row from the leftmost column.
ProcessedSpectrum Rugged() {
  // Pixels 600..899 at 0.95 form a raised run; 1500 between two flagged pixels is a lone dot;
  // flagging PixelCount - 2 leaves the last pixel alone in the rightmost column; all else at 0
  // runs on the bottom row.
  ProcessedSpectrum spectrum = Uniform(DisplayMode::Absorbance, 0);
  for (std::size_t i = 600; i < 900; ++i) spectrum.value[i] = 0.95;
  spectrum.flag[1499] = spectrum.flag[1501] = PixelFlag::Saturated;
  spectrum.value[1500] = 0.5;
  spectrum.flag[PixelCount - 2] = PixelFlag::Saturated;
  spectrum.value[PixelCount - 1] = 0.95;
  return spectrum;
}

// Another trace on Rugged's axes.
ProcessedSpectrum Level() {
  // Its values span 0.3..0.95, so the absorbance axis from 0 is Rugged's and only the trace
  // differs.
  ProcessedSpectrum spectrum = Uniform(DisplayMode::Absorbance, 0.3);
  spectrum.value[100] = 0.95;
  return spectrum;
}

// A second drawing either redraws only the plot area (same axes) or
// repaints everything; either way it shows what a paint followed by the
// same drawing shows, which catches axes left stale by a change.
TEST(MeasuredPlot, ASecondDrawingShowsTheSamePixelsAsAFullRepaint) {
  // change runs between the two drawings to alter the window or the calibration; second is the
  // spectrum drawn after it.
  struct Case {
    const char* name;
    void (*change)(Plot&);
    ProcessedSpectrum second;
  };
  ProcessedSpectrum higher = Rugged();
  higher.value[700] = 2.9;  // more ticks: the boxes of text differ
  ProcessedSpectrum transmittance = Rugged();
  transmittance.mode = DisplayMode::Transmittance;
  for (const Case& c : {
           Case{"SameAxesOtherTrace", [](Plot&) {}, Level()},
           Case{"OtherRange", [](Plot&) {}, higher},
           Case{"OtherMode", [](Plot&) {}, transmittance},
           Case{"OtherSize", [](Plot& p) { p.surface.resize(500, 300); }, Rugged()},
           Case{"OtherCalibration", [](Plot& p) { p.unit.cal.CalC3[1] = 400; }, Rugged()},
       }) {
    Plot p;
    DrawMeasured(p.unit, Rugged());
    c.change(p);
    DrawMeasured(p.unit, c.second);
    const std::vector<Color> drawn = Pixels(p.surface);
    // The reference: a full paint, then the same second spectrum, must give the surface pixel for
    // pixel.
    DoPaint(p.unit);
    DrawMeasured(p.unit, c.second);
    EXPECT_TRUE(drawn == Pixels(p.surface)) << c.name;
  }
}

// A 40 × 40 window leaves no plot area: no points are kept, no trace is drawn and a pointer inside
// the window reads nothing.
TEST(MeasuredPlot, AWindowTooSmallForAPlotDrawsNoTraceAndReadsNothing) {
  Plot p;
  p.surface.resize(40, 40);
  DrawMeasured(p.unit, Uniform(DisplayMode::Absorbance, 0.5));
  EXPECT_EQ(p.graph.Length, 0u);
  EXPECT_EQ(p.everywhere(Blue), 0);
  EXPECT_FALSE(ReadMeasuredPointer(p.unit, Uniform(DisplayMode::Absorbance, 0.5), 20, 20));
}

TEST(MeasuredPlot, ClosedInstrumentOrSuppressedGraphDrawsNothing) {
  for (const bool closed : {true, false}) {
    Plot p;
    (closed ? p.unit.DeviceClosed : p.unit.GraphSuppressed) = true;
    // Either flag alone must keep every pixel of the surface free of White.
    DrawMeasured(p.unit, Uniform(DisplayMode::Absorbance, 0.5));
    EXPECT_EQ(p.everywhere(White), 0) << (closed ? "closed" : "suppressed");
  }
}

// --- the pointer's readout ---

TEST(MeasuredReadout, ReadsThePixelUnderThePointerWithItsValueOrFlag) {
  Plot p;
  p.fewPixels();
  ProcessedSpectrum spectrum = Uniform(DisplayMode::Absorbance, 0.5);
  spectrum.value[7] = 0.41234;
  spectrum.flag[12] = PixelFlag::Saturated;
  EXPECT_FALSE(ReadMeasuredPointer(p.unit, spectrum, 100, 100)) << "read before any plot";
  DrawMeasured(p.unit, spectrum);
  const MeasuredGraph& g = p.graph;

  // Two columns right of point 7 and far above the trace still reads pixel 7: with points about 23
  // columns apart it is the nearest, whatever the height.
  const auto at7 = ReadMeasuredPointer(p.unit, spectrum, g.Points[7].x + 2, g.Top + 3);
  ASSERT_TRUE(at7);
  // 350 + 7 × 0.3 = 352.1 nm, and absorbance shows four decimals: 0.41234 → 0.4123.
  EXPECT_EQ(MeasuredPointerText(*at7, '.'), "Pixel 7  352.1 nm  A 0.4123");
  // Pixel 12 is flagged, so its flag replaces the value; 350 + 12 × 0.3 = 353.6 nm.
  const auto at12 = ReadMeasuredPointer(p.unit, spectrum, g.Points[12].x, g.Bottom);
  ASSERT_TRUE(at12);
  EXPECT_EQ(MeasuredPointerText(*at12, '.'), "Pixel 12  353.6 nm  saturated");

  // One step past each edge reads nothing, while points on Left, Top and Bottom themselves do.
  for (const auto& [x, y] : {std::pair{g.Left - 1, g.Top}, std::pair{g.Right + 1, g.Top},
                             std::pair{g.Left, g.Top - 1}, std::pair{g.Left, g.Bottom + 1}}) {
    EXPECT_FALSE(ReadMeasuredPointer(p.unit, spectrum, x, y)) << "outside at " << x << "," << y;
  }
}

// Many pixels share a column when all are plotted: the one drawn nearest
// the pointer's row is read, a flagged one only where nothing else is.
TEST(MeasuredReadout, OfPixelsSharingAColumnTheDrawnOneNearestThePointer) {
  Plot p;
  ProcessedSpectrum spectrum = Uniform(DisplayMode::Transmittance, 50);
  DrawMeasured(p.unit, spectrum);
  const MeasuredGraph& g = p.graph;
  // Every pixel drawn in pixel 1000's column, in pixel order.
  std::vector<std::size_t> column;
  for (std::size_t i = 0; i < g.Length; ++i) {
    if (g.Points[i].x == g.Points[1000].x) column.push_back(i);
  }
  ASSERT_GE(column.size(), 3u);
  // column[1] at 100 % lies at the top and flagged column[0] is not drawn, so the top reads
  // column[1] and the bottom reads column[2], the first drawn pixel left on the 50 % row.
  spectrum.value[column[1]] = 100;
  spectrum.flag[column[0]] = PixelFlag::ReferenceAtDark;
  DrawMeasured(p.unit, spectrum);
  const int x = g.Points[1000].x;
  EXPECT_EQ(ReadMeasuredPointer(p.unit, spectrum, x, g.Top)->pixel, static_cast<int>(column[1]));
  EXPECT_EQ(ReadMeasuredPointer(p.unit, spectrum, x, g.Bottom)->pixel, static_cast<int>(column[2]));
  // With every pixel in the column flagged, one is still read and its flag reported.
  for (const std::size_t i : column) spectrum.flag[i] = PixelFlag::ReferenceAtDark;
  DrawMeasured(p.unit, spectrum);
  EXPECT_EQ(ReadMeasuredPointer(p.unit, spectrum, x, g.Top)->flag, PixelFlag::ReferenceAtDark);
}

// Absorbance gives four decimals, transmittance two with %, dark-corrected one, counts none; a
// flag replaces the value except for a negative transmittance with SampleAtDark, which keeps both.
TEST(MeasuredReadout, TextsOfEveryModeAndFlag) {
  struct Case {
    DisplayMode mode;
    double value;
    PixelFlag flag;
    char separator;
    const char* text;
  };
  for (const Case& c : {
           Case{DisplayMode::Absorbance, 0.41234, PixelFlag::None, '.', "A 0.4123"},
           Case{DisplayMode::Absorbance, 0.5, PixelFlag::None, ',', "A 0,5000"},
           Case{DisplayMode::Transmittance, 45.314, PixelFlag::None, '.', "T 45.31 %"},
           Case{DisplayMode::DarkCorrected, 1234.46, PixelFlag::None, '.', "S-D 1234.5"},
           Case{DisplayMode::Counts, 3012, PixelFlag::None, '.', "3012"},
           Case{DisplayMode::Counts, 0, PixelFlag::Saturated, '.', "saturated"},
           Case{DisplayMode::Absorbance, 0, PixelFlag::Saturated, '.', "saturated"},
           Case{DisplayMode::Transmittance, 0, PixelFlag::ReferenceAtDark, '.',
                "reference at dark"},
           Case{DisplayMode::Absorbance, 0, PixelFlag::SampleAtDark, '.', "sample at dark"},
           // The one flagged value that is still a number.
           Case{DisplayMode::Transmittance, -0.52, PixelFlag::SampleAtDark, '.',
                "T -0.52 %  sample at dark"},
       }) {
    // The wavelength text comes ready-made in the reading; only the value part depends on mode,
    // flag and separator.
    const MeasuredReading reading{573, "546.0", c.mode, c.value, c.flag};
    EXPECT_EQ(MeasuredPointerText(reading, c.separator),
              std::string("Pixel 573  546.0 nm  ") + c.text);
  }
}

}  // namespace
}  // namespace razezi
