#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/graph_state.h"
#include "core/unit.h"
#include "measurement/measurement_chain.h"

// What the status line under the plot reads out: the scan under the mouse
// pointer and the state of a running series. Free of any toolkit, so that
// the window only passes the pointer's position and shows the texts.
namespace razezi {

// Pixel numbers first to last, both included.
struct PixelSpan {
  int first = 0;
  int last = 0;
  friend bool operator==(PixelSpan, PixelSpan) = default;
};

// The pixels whose trace points the latest trace put on client column `x`
// (x = floor(i * XScale) + LeftMargin for point i, pixel FirstPixel + i).
// Where the plot is wider than the scan and no point lies on the column, the
// two ends of the segment that crosses it. Nothing left of the first point,
// right of the last, or while the scale draws no trace (none drawn yet, or a
// window too narrow for one).
std::optional<PixelSpan> PixelsAtColumn(const GraphState& graph, int firstPixel, int plotPixels,
                                        int x);

struct PointerReading {
  int pixel = 0;
  float count = 0;
  std::string wavelength;  // WavelengthText without its padding
};

// The pixel under the pointer at client (x, y) inside the plot area, with
// its wavelength and its count in `scan`, the counts DrawTrace drew. Of the
// pixels that share the column, the one whose trace point lies nearest the
// pointer's row: at a line's peak the peak, at its foot the foot. Nothing
// outside the plot area.
std::optional<PointerReading> ReadPointer(const Unit& unit, const Scan& scan, int x, int y);
// The same over the latest scan; nothing once the scan buffer is gone.
std::optional<PointerReading> ReadPointer(const Unit& unit, int x, int y);

// "Pixel 573  546.0 nm  3012": a whole count as digits, anything else in
// the scientific form of the data files.
std::string PointerText(const PointerReading& reading, char decimalSeparator);

// The same for the plot against wavelength (DrawMeasured): the pixel, its
// wavelength, and the displayed mode's value or the flag that stands in for
// it.
struct MeasuredReading {
  int pixel = 0;
  std::string wavelength;  // WavelengthText without its padding
  DisplayMode mode = DisplayMode::Counts;
  double value = 0;
  PixelFlag flag = PixelFlag::None;
};

// The pixel under the pointer at client (x, y) inside the plot area of the
// latest DrawMeasured, read from `spectrum`, the spectrum it drew: of the
// trace's points nearest the pointer's column, the drawn one nearest its
// row, a flagged one only where nothing else lies there. Nothing outside
// the plot area or before a plot was drawn.
std::optional<MeasuredReading> ReadMeasuredPointer(const Unit& unit,
                                                   const ProcessedSpectrum& spectrum, int x, int y);

// "Pixel 573  546.0 nm  A 0.4123", "... T 45.31 %", "... S-D 1234.5",
// counts as PointerText shows them, and for a flagged pixel the flag in
// place of the value: "... saturated", "... reference at dark". A
// transmittance flagged at the dark keeps its number: "... T -0.52 %  sample
// at dark".
std::string MeasuredPointerText(const MeasuredReading& reading, char decimalSeparator);

// The status line's reading of the pointer at client (x, y), of whatever
// the plot area shows (GraphState::Showing): on a trace of counts the count
// drawn there (the latest scan, or the block of averaged and smoothed
// counts while the window measures), on the plot against wavelength the
// displayed mode's value of the spectrum drawn. Empty where nothing is read:
// outside the plot, or while nothing is drawn, as after a change of the
// mode or the axes until the next spectrum is drawn.
std::string PointerStatusText(const Unit& unit, int x, int y, char decimalSeparator);

struct SeriesReading {
  enum class Phase {
    Recording,       // the next complete scan is recorded
    Delay,           // counting the delay before the next episode
    AwaitingArming,  // the operator has to arm the next capture
    Stalled,         // a record failed to write; Stop EP writes one more
  };
  std::uint32_t episode = 0;  // EpisodeCounter: records attempted so far
  std::uint32_t total = 0;    // EpisodeTotal
  Phase phase = Phase::Recording;
  std::uint32_t msToNext = 0;  // Delay: what is left of it
};

// The running series, nothing when none runs.
std::optional<SeriesReading> ReadSeries(const Unit& unit);

// "Episode 3 of 5: next in 4.2 s", "Episode 1 (continuous): press Space to
// record". Short, as it shares the line with the pointer's reading.
std::string SeriesText(const SeriesReading& reading, char decimalSeparator);

// A time still to wait, rounded up: "4.2 s" below a minute, then "2:05" and
// "1:02:05".
std::string WaitText(std::uint32_t ms, char decimalSeparator);

}  // namespace razezi
