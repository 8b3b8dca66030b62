#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "calibration/channel_table.h"
#include "driver/scan.h"
#include "platform/surface.h"

namespace razezi {

// The points of one trace, in client pixels.
using Trace = std::array<Point, PixelCount>;

// The plot against wavelength as DrawMeasured last drew it: the plot area
// inside its frame (columns Left..Right, rows Top..Bottom), and point i of
// the trace for pixel FirstPixel + i, Drawn false where the trace has a gap.
// Nothing is drawn while Length is 0.
// Shown holds what the frame, axes and labels on screen were drawn for: a
// drawing for the same redraws only the plot area, as its text takes memory
// on every scan. DoPaint, which paints over them, clears it.
struct MeasuredGraph {
  struct Axes {
    double ValueLow = 0, ValueHigh = 0, NmLow = 0, NmHigh = 0;
    int Mode = 0;
    int Width = 0, Height = 0;
    char Separator = '.';
    friend bool operator==(const Axes&, const Axes&) = default;
  };
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::optional<Axes> Shown;
  int FirstPixel = 0;
  std::size_t Length = 0;
  Trace Points{};
  std::array<bool, PixelCount> Drawn{};
};

// What the plot area shows now: nothing since DoPaint, a trace of counts
// (DrawTrace) or the plot against wavelength (DrawMeasured). The pointer's
// readout reads what is on the screen, not what the settings would draw
// next.
enum class PlotShown { Nothing, Trace, Measured };

// The graph's state: the trace last drawn per channel, and the scales and
// margins of the latest ComputeGraphScale.
struct GraphState {
  ChannelTable<Trace> TracePoints{};
  float XScale = 0;
  float YScale = 0;
  int YFullScale = 4095;
  int LeftMargin = 0;
  int BottomMargin = 0;
  MeasuredGraph Measured;
  PlotShown Showing = PlotShown::Nothing;
};

}  // namespace razezi
