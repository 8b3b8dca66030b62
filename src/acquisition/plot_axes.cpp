#include "acquisition/plot_axes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "calibration/scan_average.h"

namespace razezi {
namespace {

constexpr double FullTransmittance = 110;
constexpr double AbsorbanceExtent = 1;
constexpr int MaxDecimals = 15;

// The extent an axis shows above its low end when the data give none.
double UsualExtent(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::Transmittance:
      return FullTransmittance;
    case DisplayMode::Absorbance:
      return AbsorbanceExtent;
    case DisplayMode::Counts:
    case DisplayMode::DarkCorrected:
      break;
  }
  return FullScaleCounts;
}

}  // namespace

std::string_view ValueAxisLabel(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::Counts:
      break;
    case DisplayMode::DarkCorrected:
      return "Counts - dark";
    case DisplayMode::Transmittance:
      return "Transmittance / reflectance (%)";
    case DisplayMode::Absorbance:
      return "Absorbance";
  }
  return "Counts";
}

AxisRange ValueAxisRange(const ProcessedSpectrum& spectrum, int first, int last) {
  if (spectrum.mode == DisplayMode::Counts) return {0, FullScaleCounts};
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -lowest;
  for (int pixel = std::max(first, 0); pixel <= std::min(last, PixelCount - 1); ++pixel) {
    const auto i = static_cast<std::size_t>(pixel);
    if (spectrum.flag[i] != PixelFlag::None) continue;
    lowest = std::min(lowest, spectrum.value[i]);
    highest = std::max(highest, spectrum.value[i]);
  }
  const double extent = UsualExtent(spectrum.mode);
  if (lowest > highest) return {0, extent};
  double low = std::min(0.0, lowest);
  if (!(highest > low)) return {low, low + extent};
  const double margin = AxisMargin * (highest - low);
  if (lowest < 0) low -= margin;
  if (spectrum.mode == DisplayMode::Transmittance && highest <= FullTransmittance) {
    return {low, FullTransmittance};
  }
  return {low, highest + margin};
}

double TickStep(AxisRange range, int maxTicks) {
  const double raw = (range.high - range.low) / std::max(1, maxTicks);
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // A range already snapped to whole steps asks for exactly a step: a last
  // bit lost in pow or log10 (the i686 runtime loses it) must not make it
  // the next coarser step.
  const double needed = raw * (1 - 1e-9);
  for (const double multiple : {1.0, 2.0, 5.0}) {
    if (multiple * power >= needed) return multiple * power;
  }
  return 10 * power;
}

TickedAxis SnappedValueAxis(const ProcessedSpectrum& spectrum, int first, int last, int maxTicks) {
  const AxisRange range = ValueAxisRange(spectrum, first, last);
  double step = TickStep(range, maxTicks);
  if (spectrum.mode == DisplayMode::Counts) return {range, step};
  const bool fixedHigh =
      spectrum.mode == DisplayMode::Transmittance && range.high == FullTransmittance;
  // Widening may call for a coarser step, which widens less than the step
  // grows: a few rounds settle it.
  AxisRange snapped = range;
  for (int round = 0; round < 4; ++round) {
    snapped.low = std::floor(range.low / step) * step;
    if (!fixedHigh) snapped.high = std::ceil(range.high / step) * step;
    const double coarser = TickStep(snapped, maxTicks);
    if (!(coarser > step)) break;
    step = coarser;
  }
  return {snapped, step};
}

std::string TickText(double value, double step, char decimalSeparator) {
  // The fewest decimals that show the step itself exactly enough.
  int decimals = 0;
  for (double scaled = step; decimals < MaxDecimals; ++decimals, scaled *= 10) {
    if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::fabs(scaled)) break;
  }
  return FixedText(value, decimals, decimalSeparator);
}

std::string FixedText(double value, int decimals, char decimalSeparator) {
  // A tick at ceil(-0.1) steps is at -0, which reads as 0.
  if (value == 0) value = 0;
  // Room for any double in fixed notation.
  char text[400];
  const auto [end, error] =
      std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, decimals);
  if (error != std::errc{}) throw std::logic_error("value does not fit its text");
  std::string out(std::begin(text), end);
  std::replace(out.begin(), out.end(), '.', decimalSeparator);
  return out;
}

}  // namespace razezi
