#pragma once

#include <array>

#include "calibration/channel_table.h"
#include "driver/scan.h"
#include "platform/surface.h"

namespace razezi {

// The points of one trace, in client pixels.
using Trace = std::array<Point, PixelCount>;

// The graph's state: the trace last drawn per channel, and the scales and
// margins of the latest ComputeGraphScale.
struct GraphState {
  ChannelTable<Trace> TracePoints{};
  float XScale = 0;
  float YScale = 0;
  int YFullScale = 4095;
  int LeftMargin = 0;
  int BottomMargin = 0;
};

}  // namespace razezi
