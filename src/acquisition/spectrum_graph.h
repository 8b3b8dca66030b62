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
// for Counts with its axes on): repaints the whole client area and draws the
// spectrum's trace, its flagged pixels as gaps.
void DrawMeasured(Unit& unit, const ProcessedSpectrum& spectrum);

}  // namespace razezi
