#pragma once

#include "core/unit.h"
#include "driver/scan.h"
#include "measurement/measurement_chain.h"

namespace razezi {

// Draws the empty frame: the whole client area white inside a gray outline,
// and the plot frame.
void DoPaint(Unit& unit);
// Margins and scales from the current client size.
void ComputeGraphScale(Unit& unit);
// Hands the scan to the recorder while a series runs, then replaces the
// channel's previous trace by the new one.
// While the window measures (another mode, N or k, or the axes), what it
// draws is the measurement's instead.
void ShowScan(Unit& unit, const Scan& scan);
// Replaces the channel's previous trace by `scan`'s counts, as single scans
// are drawn.
void DrawTrace(Unit& unit, const Scan& scan);

// The plot against wavelength, for every display mode but plain Counts (and
// for Counts with its axes on): the whole client area with a gray outline,
// the plot's frame, the axes with ticks at round values and their labels
// (the mode's unit above the plot, "Wavelength (nm)" below it) and the trace
// of the pixels FirstPixel..FirstPixel + PlotPixels against the
// calibration's wavelengths, in whichever direction they run. A flagged
// pixel, or one without a finite wavelength, is a gap in the trace. The
// value axis follows SnappedValueAxis (acquisition/plot_axes.h).
//
// A call needs nothing before it: call it for every spectrum shown, and on
// every paint of the window while it shows this plot (after DoPaint, which
// draws today's empty frame). Where the axes, the client size and the
// decimal separator are those it last drew, it whitens only the inside of
// the plot area and draws the new trace there; otherwise, and after
// DoPaint, it repaints everything. Going back to the plot of counts, call
// DoPaint first. Does nothing once the instrument is closed or while the
// graph is suppressed, as ShowScan. The trace lives in fixed arrays of the
// graph state (unit.graph.Measured), with the plot's geometry that
// ReadMeasuredPointer reads.
void DrawMeasured(Unit& unit, const ProcessedSpectrum& spectrum);

}  // namespace razezi
