#pragma once

#include <string>
#include <string_view>

#include "measurement/measurement_chain.h"

// The axes of the plot against wavelength: the value range each display mode
// is drawn over, ticks at round values and their labels.
namespace razezi {

// Low at the bottom (or left) of the axis, high at the top (or right).
struct AxisRange {
  double low = 0;
  double high = 1;
  friend bool operator==(AxisRange, AxisRange) = default;
};

// The label of the value axis: "Counts", "Counts - dark",
// "Transmittance / reflectance (%)", "Absorbance".
std::string_view ValueAxisLabel(DisplayMode mode);
inline constexpr std::string_view WavelengthAxisLabel = "Wavelength (nm)";

// The value axis for the valid (unflagged) pixels first..last of `spectrum`:
// - Counts: 0 to the converter's full scale, 4095, whatever the data;
// - Transmittance: 0 to 110 %, reaching further where the data go beyond;
// - Dark-corrected and Absorbance: from min(0, lowest) to the highest value
//   with a margin of AxisMargin of the span above it (below it too where
//   the data go under 0).
// Where no pixel is valid, or all share one value, the axis keeps the mode's
// usual extent above its low end (4095 counts, 110 %, 1 absorbance unit).
AxisRange ValueAxisRange(const ProcessedSpectrum& spectrum, int first, int last);
inline constexpr double AxisMargin = 0.05;

// The distance of round ticks (1, 2 or 5 times a power of ten) that puts at
// most `maxTicks` steps (at least 1) across `range`.
double TickStep(AxisRange range, int maxTicks);

// A value axis as drawn: its range and the distance of its ticks.
struct TickedAxis {
  AxisRange range;
  double step = 1;
};

// ValueAxisRange with at most `maxTicks` tick steps, its ends that follow
// the data moved outward to whole steps, so that data that change a little
// from scan to scan keep the same axis. The fixed ends (Counts' 0 to 4095,
// Transmittance's 110 %) stay.
TickedAxis SnappedValueAxis(const ProcessedSpectrum& spectrum, int first, int last, int maxTicks);

// `value` with `decimals` decimals and the user's decimal separator,
// whatever the locale: "-0.25".
std::string FixedText(double value, int decimals, char decimalSeparator);

// A tick's label with as many decimals as the step needs: "0.25", "500".
std::string TickText(double value, double step, char decimalSeparator);

}  // namespace razezi
