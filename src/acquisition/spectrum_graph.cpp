#include "acquisition/spectrum_graph.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "acquisition/measuring.h"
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

}  // namespace

void DoPaint(Unit& unit) {
  Surface& surface = unit.platform.surface();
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
}

}  // namespace razezi
