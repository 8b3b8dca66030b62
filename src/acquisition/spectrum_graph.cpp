#include "acquisition/spectrum_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "acquisition/measuring.h"
#include "acquisition/plot_axes.h"
#include "calibration/calibration_store.h"
#include "datafiles/episodic_capture.h"

namespace razezi {
namespace {

// The count drawn on the top row of the plot area.
constexpr int FullScaleCount = 4095;

void ComputeMargins(Unit& unit) {
  const Surface& surface = unit.platform.surface();
  unit.graph.LeftMargin = 3 * surface.textWidth("H");
  unit.graph.BottomMargin = 4 * surface.textHeight("H");
}

// Quotients are formed in extended precision and rounded once, to single, as
// they are stored.
float ExtendedQuotient(long double numerator, long double denominator) {
  return static_cast<float>(numerator / denominator);
}

// Floors to a client coordinate; values beyond the 32-bit range stop at its
// ends instead of being undefined, NaN at the lower one. Free of branches,
// as it runs for every point of every scan.
std::int32_t FloorToCoordinate(double value) {
  constexpr double Low = std::numeric_limits<std::int32_t>::min();
  constexpr double High = std::numeric_limits<std::int32_t>::max();
  const double clamped = std::min(std::max(Low, value), High);
  const auto truncated = static_cast<std::int32_t>(clamped);
  return truncated - (truncated > clamped ? 1 : 0);
}

std::int32_t ToCoordinate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Number of trace points, once it is sure that they stay inside a scan.
std::size_t TraceLength(const Unit& unit) {
  if (unit.FirstPixel < 0 || unit.PlotPixels < 0 ||
      unit.PlotPixels > PixelCount - 1 - unit.FirstPixel) {
    throw std::logic_error("plotted pixels outside the scan");
  }
  return static_cast<std::size_t>(unit.PlotPixels) + 1;
}

// Scale and clamping of a trace. Every input is a value here: held in the
// graph state, the compiler would reload it after each point written.
void PlacePoints(const float* values, std::size_t count, float xScale, float yScale,
                 std::int32_t leftMargin, std::int32_t baseline, Point* points) {
  const double top = baseline;
  for (std::size_t i = 0; i < count; ++i) {
    // Exact: a 12-bit index times a 24-bit significand fits a double.
    const std::int64_t x = FloorToCoordinate(static_cast<double>(i) * xScale) + leftMargin;
    const double v = yScale * values[i];  // rounded to single, then widened
    // Above the top stays on the top row; below the baseline and NaN lie on
    // it. The height is then 0, the baseline or a value between them, so its
    // truncation is its floor and the row is in range.
    const double height = v > top ? top : std::max(0.0, v);
    points[i] = Point{ToCoordinate(x), baseline - static_cast<std::int32_t>(height)};
  }
}

// The position of `value` along [range.low, range.high] mapped onto
// from..to (either way round), rounded, clamped to the two; NaN at `from`.
int Place(double value, AxisRange range, int from, int to) {
  const double fraction = (value - range.low) / (range.high - range.low);
  const double place = from + std::round(fraction * (to - from));
  if (!(place == place)) return from;
  return static_cast<int>(std::clamp(place, static_cast<double>(std::min(from, to)),
                                     static_cast<double>(std::max(from, to))));
}

// Calls `draw(value)` for every multiple of `step` inside `range`. An axis
// never carries more ticks than this, whatever its numbers.
constexpr double MaxTicks = 1000;
template <typename Draw>
void ForEachTick(AxisRange range, double step, const Draw& draw) {
  // An end snapped to a whole step may lie a rounding error inside it.
  constexpr double Slack = 1e-9;
  const double first = std::ceil(range.low / step - Slack);
  const double last = std::floor(range.high / step + Slack);
  if (!(last - first <= MaxTicks)) return;
  for (double k = first; k <= last; ++k) draw(k * step);
}

// The wavelengths of the plotted pixels, lowest to highest; an extent of 1
// nm where they give none.
AxisRange WavelengthRange(const Unit& unit, int first, int last) {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (int pixel = first; pixel <= last; ++pixel) {
    const double nm = Wavelength(unit.cal, pixel, unit.ActiveChannel);
    if (!std::isfinite(nm)) continue;
    low = std::min(low, nm);
    high = std::max(high, nm);
  }
  if (low > high) return {0, 1};
  if (!(high > low)) return {low, low + 1};
  return {low, high};
}

// The trace's runs between its gaps, each a polyline; a lone point is
// drawn as a dot.
void DrawRuns(Surface& surface, const MeasuredGraph& graph) {
  std::size_t i = 0;
  while (i < graph.Length) {
    if (!graph.Drawn[i]) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < graph.Length && graph.Drawn[end]) ++end;
    if (end - i == 1) {
      const Point dot[] = {graph.Points[i], {graph.Points[i].x + 1, graph.Points[i].y}};
      surface.polyline(dot, 2);
    } else {
      surface.polyline(&graph.Points[i], end - i);
    }
    i = end;
  }
}

}  // namespace

void DoPaint(Unit& unit) {
  Surface& surface = unit.platform.surface();
  unit.graph.Measured.Shown.reset();
  unit.graph.Showing = PlotShown::Nothing;
  ComputeMargins(unit);
  const int width = surface.clientWidth();
  const int height = surface.clientHeight();
  surface.setPenColor(Gray);
  surface.setBrushColor(White);
  surface.rectangle(0, 0, width - 1, height - 1);
  // Whitens whatever the outline encloses that is not gray, should the
  // rectangle have left anything.
  surface.floodFill(width / 2, height / 2, Gray);
  surface.rectangle(unit.graph.LeftMargin - 1, 0, width - 1, height - unit.graph.BottomMargin + 2);
}

void ComputeGraphScale(Unit& unit) {
  GraphState& graph = unit.graph;
  const Surface& surface = unit.platform.surface();
  graph.YFullScale = FullScaleCount;
  ComputeMargins(unit);
  graph.XScale = ExtendedQuotient(
      static_cast<long double>(surface.clientWidth()) - graph.LeftMargin - 1, unit.PlotPixels);
  graph.YScale = ExtendedQuotient(
      static_cast<long double>(surface.clientHeight()) - graph.BottomMargin, graph.YFullScale);
}

void ShowScan(Unit& unit, const Scan& scan) {
  if (unit.DeviceClosed) {
    return;
  }
  if (unit.EpisodicActive) {
    RecordEpisode(unit, unit.ActiveChannel);
  }
  if (unit.GraphSuppressed) {
    return;
  }
  if (ShowsMeasurement(*unit.measurement)) {
    ShowMeasurement(unit);
    return;
  }
  DrawTrace(unit, scan);
}

void DrawTrace(Unit& unit, const Scan& scan) {
  Surface& surface = unit.platform.surface();
  GraphState& graph = unit.graph;
  const std::size_t length = TraceLength(unit);
  ComputeGraphScale(unit);

  // The previous trace goes where it was drawn, whatever the size is now:
  // overdrawing it is cheaper than repainting the plot area.
  Trace& trace = graph.TracePoints[unit.ActiveChannel];
  surface.setPenColor(White);
  surface.polyline(trace.data(), length);

  PlacePoints(scan.data() + unit.FirstPixel, length, graph.XScale, graph.YScale, graph.LeftMargin,
              ToCoordinate(std::int64_t{surface.clientHeight()} - graph.BottomMargin),
              trace.data());
  surface.setPenColor(Blue);
  surface.polyline(trace.data(), length);
  graph.Showing = PlotShown::Trace;
}

void DrawMeasured(Unit& unit, const ProcessedSpectrum& spectrum) {
  if (unit.DeviceClosed || unit.GraphSuppressed) return;
  Surface& surface = unit.platform.surface();
  MeasuredGraph& graph = unit.graph.Measured;
  const std::size_t length = TraceLength(unit);
  const int first = unit.FirstPixel;
  const int last = first + static_cast<int>(length) - 1;
  const char separator = unit.platform.decimalSeparator();
  const AxisRange nm = WavelengthRange(unit, first, last);

  const int width = surface.clientWidth();
  const int height = surface.clientHeight();
  const int line = surface.textHeight("H");
  const int digit = surface.textWidth("0");
  const int tick = digit;
  // The frame's rows and columns: the unit's label above it, the
  // wavelengths' labels and the axis's name below, the values' labels left
  // of it and half a wavelength's label right of it.
  const int top = line + line / 2;
  const int bottom = height - 1 - (2 * line + tick + 4);
  const TickedAxis valueAxis =
      SnappedValueAxis(spectrum, first, last, std::max(1, (bottom - top) / (2 * line)));
  const AxisRange value = valueAxis.range;
  const MeasuredGraph::Axes shown{
      value.low, value.high, nm.low,   nm.high, static_cast<int>(spectrum.mode),
      width,     height,     separator};

  if (graph.Shown == shown) {
    // The frame, the axes and the plot area's place are as drawn: only the
    // inside of the plot area is whitened.
    surface.setPenColor(White);
    surface.setBrushColor(White);
    surface.rectangle(graph.Left, graph.Top, graph.Right + 1, graph.Bottom + 1);
  } else {
    graph.Shown.reset();
    const double valueStep = valueAxis.step;
    int valueLabelWidth = 0;
    ForEachTick(value, valueStep, [&](double v) {
      valueLabelWidth =
          std::max(valueLabelWidth, surface.textWidth(TickText(v, valueStep, separator)));
    });
    const int left = 2 + valueLabelWidth + 2 + tick;
    const int right = width - 1 - 3 * digit;

    surface.setPenColor(Gray);
    surface.setBrushColor(White);
    surface.rectangle(0, 0, width, height);
    graph.Length = 0;
    unit.graph.Showing = PlotShown::Nothing;
    // A plot area of at least two pixels each way inside the frame.
    if (right - left < 3 || bottom - top < 3) return;
    // An outline on the white already there: a second fill would cost more
    // than the rest of the plot.
    const Point frame[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    surface.polyline(frame, std::size(frame));
    graph.Left = left + 1;
    graph.Right = right - 1;
    graph.Top = top + 1;
    graph.Bottom = bottom - 1;

    ForEachTick(value, valueStep, [&](double v) {
      const int y = Place(v, value, graph.Bottom, graph.Top);
      const Point mark[] = {{left - tick, y}, {left, y}};
      surface.polyline(mark, 2);
      const std::string text = TickText(v, valueStep, separator);
      surface.textOut(left - tick - 2 - surface.textWidth(text), y - line / 2, text);
    });
    const double nmStep = TickStep(nm, std::max(1, (graph.Right - graph.Left) / (8 * digit)));
    ForEachTick(nm, nmStep, [&](double v) {
      const int x = Place(v, nm, graph.Left, graph.Right);
      const Point mark[] = {{x, bottom}, {x, bottom + tick}};
      surface.polyline(mark, 2);
      const std::string text = TickText(v, nmStep, separator);
      surface.textOut(x - surface.textWidth(text) / 2, bottom + tick + 2, text);
    });
    surface.textOut(left, (top - line) / 2, ValueAxisLabel(spectrum.mode));
    surface.textOut((left + right - surface.textWidth(WavelengthAxisLabel)) / 2,
                    bottom + tick + 3 + line, WavelengthAxisLabel);
    graph.Shown = shown;
  }

  graph.FirstPixel = first;
  graph.Length = length;
  for (std::size_t i = 0; i < length; ++i) {
    const int pixel = first + static_cast<int>(i);
    const double wavelength = Wavelength(unit.cal, pixel, unit.ActiveChannel);
    const auto p = static_cast<std::size_t>(pixel);
    graph.Drawn[i] = spectrum.flag[p] == PixelFlag::None && std::isfinite(wavelength);
    graph.Points[i] = Point{Place(wavelength, nm, graph.Left, graph.Right),
                            Place(spectrum.value[p], value, graph.Bottom, graph.Top)};
  }
  surface.setPenColor(Blue);
  DrawRuns(surface, graph);
  unit.graph.Showing = PlotShown::Measured;
}

}  // namespace razezi
