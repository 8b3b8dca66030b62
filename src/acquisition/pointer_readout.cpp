#include "acquisition/pointer_readout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <tuple>

#include "acquisition/measuring.h"
#include "acquisition/plot_axes.h"
#include "calibration/number_text.h"
#include "datafiles/episodic_capture.h"
#include "datafiles/episodic_format.h"

namespace razezi {
namespace {

// The column of trace point i, exactly as the graph places it: the product
// of a 12-bit index and a single is exact in a double.
std::int64_t ColumnOf(const GraphState& graph, int i) {
  return static_cast<std::int64_t>(std::floor(static_cast<double>(i) * graph.XScale)) +
         graph.LeftMargin;
}

// The first point in 0..last whose column is at least x, or last + 1. The
// columns never decrease along the trace.
int FirstPointFrom(const GraphState& graph, int last, std::int64_t x) {
  int low = 0;
  int high = last + 1;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (ColumnOf(graph, middle) >= x) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

// The row the graph draws a count on: the count scaled and rounded to a
// single, clamped to the plot height, NaN on the baseline.
std::int64_t RowOf(float yScale, float count, std::int64_t baseline) {
  const double top = static_cast<double>(baseline);
  const double v = static_cast<float>(yScale * count);
  const double height = v > top ? top : std::max(0.0, v);
  return baseline - static_cast<std::int64_t>(height);
}

std::string WithoutLeadingBlanks(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

std::string CountText(float count, char decimalSeparator) {
  constexpr float WholeDigitsUpTo = 1e9f;
  if (std::isfinite(count) && std::trunc(count) == count && std::fabs(count) < WholeDigitsUpTo) {
    // -0 reads as 0.
    return std::to_string(static_cast<long long>(count));
  }
  return WithoutLeadingBlanks(ScientificText(count, decimalSeparator));
}

std::string_view FlagWords(PixelFlag flag) {
  switch (flag) {
    case PixelFlag::None:
      break;
    case PixelFlag::Saturated:
      return "saturated";
    case PixelFlag::ReferenceAtDark:
      return "reference at dark";
    case PixelFlag::SampleAtDark:
      return "sample at dark";
    case PixelFlag::NotRecorded:
      return "not recorded";
  }
  return "";
}

std::string ValueText(DisplayMode mode, double value, char decimalSeparator) {
  switch (mode) {
    case DisplayMode::Counts:
      break;
    case DisplayMode::DarkCorrected:
      return "S-D " + FixedText(value, 1, decimalSeparator);
    case DisplayMode::Transmittance:
      return "T " + FixedText(value, 2, decimalSeparator) + " %";
    case DisplayMode::Absorbance:
      return "A " + FixedText(value, 4, decimalSeparator);
  }
  return CountText(static_cast<float>(value), decimalSeparator);
}

std::string TwoDigits(std::uint64_t value) {
  return std::string(value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

std::optional<PixelSpan> PixelsAtColumn(const GraphState& graph, int firstPixel, int plotPixels,
                                        int x) {
  if (!(graph.XScale > 0) || !std::isfinite(graph.XScale)) return std::nullopt;
  if (firstPixel < 0 || plotPixels < 0 || plotPixels > PixelCount - 1 - firstPixel) {
    return std::nullopt;
  }
  if (x < ColumnOf(graph, 0) || x > ColumnOf(graph, plotPixels)) return std::nullopt;

  const int first = FirstPointFrom(graph, plotPixels, x);
  if (ColumnOf(graph, first) > x) {
    // A stretched plot: the column lies inside the segment that ends at
    // `first`, which is not point 0 since that lies at or left of x.
    return PixelSpan{firstPixel + first - 1, firstPixel + first};
  }
  const int last = FirstPointFrom(graph, plotPixels, std::int64_t{x} + 1) - 1;
  return PixelSpan{firstPixel + first, firstPixel + last};
}

std::optional<PointerReading> ReadPointer(const Unit& unit, int x, int y) {
  if (!unit.Spectrum) return std::nullopt;
  return ReadPointer(unit, *unit.Spectrum, x, y);
}

std::optional<PointerReading> ReadPointer(const Unit& unit, const Scan& scan, int x, int y) {
  const GraphState& graph = unit.graph;
  const std::int64_t baseline =
      std::int64_t{unit.platform.surface().clientHeight()} - graph.BottomMargin;
  if (y < 0 || y > baseline) return std::nullopt;
  const std::optional<PixelSpan> span = PixelsAtColumn(graph, unit.FirstPixel, unit.PlotPixels, x);
  if (!span) return std::nullopt;

  int nearest = span->first;
  std::int64_t nearestDistance = std::numeric_limits<std::int64_t>::max();
  for (int pixel = span->first; pixel <= span->last; ++pixel) {
    const float count = scan[static_cast<std::size_t>(pixel)];
    const std::int64_t distance = std::abs(RowOf(graph.YScale, count, baseline) - y);
    if (distance < nearestDistance) {
      nearest = pixel;
      nearestDistance = distance;
    }
  }
  return PointerReading{
      nearest, scan[static_cast<std::size_t>(nearest)],
      WithoutLeadingBlanks(WavelengthText(unit.cal, nearest, unit.ActiveChannel))};
}

std::string PointerText(const PointerReading& reading, char decimalSeparator) {
  return "Pixel " + std::to_string(reading.pixel) + "  " + reading.wavelength + " nm  " +
         CountText(reading.count, decimalSeparator);
}

std::optional<MeasuredReading> ReadMeasuredPointer(const Unit& unit,
                                                   const ProcessedSpectrum& spectrum, int x,
                                                   int y) {
  const MeasuredGraph& graph = unit.graph.Measured;
  if (graph.Length == 0 || x < graph.Left || x > graph.Right || y < graph.Top || y > graph.Bottom) {
    return std::nullopt;
  }
  // Ordered by distance from the column, then drawn before flagged, then
  // by distance from the row; the first of equals.
  using Rank = std::tuple<std::int64_t, bool, std::int64_t>;
  std::size_t best = 0;
  Rank bestRank{std::numeric_limits<std::int64_t>::max(), true, 0};
  for (std::size_t i = 0; i < graph.Length; ++i) {
    const Point point = graph.Points[i];
    const bool drawn = graph.Drawn[i];
    const Rank rank{std::abs(std::int64_t{point.x} - x), !drawn,
                    drawn ? std::abs(std::int64_t{point.y} - y) : 0};
    if (rank < bestRank) {
      best = i;
      bestRank = rank;
    }
  }
  const int pixel = graph.FirstPixel + static_cast<int>(best);
  const auto p = static_cast<std::size_t>(pixel);
  return MeasuredReading{pixel,
                         WithoutLeadingBlanks(WavelengthText(unit.cal, pixel, unit.ActiveChannel)),
                         spectrum.mode, spectrum.value[p], spectrum.flag[p]};
}

std::string MeasuredPointerText(const MeasuredReading& reading, char decimalSeparator) {
  std::string text = "Pixel " + std::to_string(reading.pixel) + "  " + reading.wavelength + " nm  ";
  const bool numbered =
      reading.flag == PixelFlag::None ||
      (reading.flag == PixelFlag::SampleAtDark && reading.mode == DisplayMode::Transmittance);
  if (!numbered) return text + std::string(FlagWords(reading.flag));
  text += ValueText(reading.mode, reading.value, decimalSeparator);
  if (reading.flag != PixelFlag::None) text += "  " + std::string(FlagWords(reading.flag));
  return text;
}

std::string PointerStatusText(const Unit& unit, int x, int y, char decimalSeparator) {
  const MeasurementState& state = *unit.measurement;
  switch (unit.graph.Showing) {
    case PlotShown::Nothing:
      break;
    case PlotShown::Trace: {
      // Every change between the two traces (of N, k, the mode or the
      // axes) repaints the plot first, so the trace on the screen is the
      // one the settings draw. The one change made in a tick, the fall back
      // to Counts, ends the measurement only at N 1, k 0 without axes: the
      // block it draws then is the latest scan.
      if (!ShowsMeasurement(state) && !unit.Spectrum) break;
      const Scan& drawn = ShowsMeasurement(state) ? state.countsTrace : *unit.Spectrum;
      if (const auto reading = ReadPointer(unit, drawn, x, y)) {
        return PointerText(*reading, decimalSeparator);
      }
      break;
    }
    case PlotShown::Measured:
      // The measurement draws the spectrum it shows, and nothing else.
      if (const auto reading = ReadMeasuredPointer(unit, state.shown, x, y)) {
        return MeasuredPointerText(*reading, decimalSeparator);
      }
      break;
  }
  return {};
}

std::optional<SeriesReading> ReadSeries(const Unit& unit) {
  if (!unit.EpisodicActive) return std::nullopt;
  SeriesReading reading;
  reading.episode = unit.EpisodeCounter;
  reading.total = unit.EpisodeTotal;
  if (unit.EpisodesLeft[unit.ActiveChannel] <= 0) {
    // Only a failed write leaves a running series without records to write.
    reading.phase = SeriesReading::Phase::Stalled;
  } else if (AwaitingArming(unit)) {
    reading.phase = SeriesReading::Phase::AwaitingArming;
  } else if (unit.DelayPending) {
    reading.phase = SeriesReading::Phase::Delay;
    reading.msToNext =
        unit.DelayElapsedMs < unit.EpisodeDelayMs ? unit.EpisodeDelayMs - unit.DelayElapsedMs : 0;
  }
  return reading;
}

std::string SeriesText(const SeriesReading& reading, char decimalSeparator) {
  std::string text = "Episode " + std::to_string(reading.episode);
  text += reading.total == episodic::ContinuousEpisodes ? std::string(" (continuous)")
                                                        : " of " + std::to_string(reading.total);
  text += ": ";
  switch (reading.phase) {
    case SeriesReading::Phase::Recording:
      return text + "recording";
    case SeriesReading::Phase::Delay:
      return text + "next in " + WaitText(reading.msToNext, decimalSeparator);
    case SeriesReading::Phase::AwaitingArming:
      return text + "press Space to record";
    case SeriesReading::Phase::Stalled:
      return text + "write failed, Stop EP ends it";
  }
  return text;
}

std::string WaitText(std::uint32_t ms, char decimalSeparator) {
  constexpr std::uint64_t TenthsBelowAMinute = 600;
  // Rounded up, so that a countdown shows 0 only when the wait is over.
  const std::uint64_t tenths = (std::uint64_t{ms} + 99) / 100;
  if (tenths < TenthsBelowAMinute) {
    return std::to_string(tenths / 10) + decimalSeparator + std::to_string(tenths % 10) + " s";
  }
  const std::uint64_t seconds = (std::uint64_t{ms} + 999) / 1000;
  const std::uint64_t hours = seconds / 3600;
  const std::uint64_t minutes = seconds / 60 % 60;
  if (hours == 0) return std::to_string(minutes) + ":" + TwoDigits(seconds % 60);
  return std::to_string(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds % 60);
}

}  // namespace razezi
