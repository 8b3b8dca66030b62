#pragma once

#include <string>

#include "core/unit.h"
#include "driver/scan.h"
#include "measurement/measurement_chain.h"
#include "measurement/stored_spectrum.h"

namespace razezi {

// The Measure menu's work over the shared state: taking a dark or a
// reference from the next N complete scans, the mode shown, N, k and the
// axes, and what the scan cycle draws while the window measures.

// Whether the window draws the measurement rather than single scans as they
// come: another mode than Counts, N or k above their defaults, or the axes.
bool ShowsMeasurement(const MeasurementState& state);

// --- the tick (nothing here takes from the heap while settings stay) ---
// Adds a complete scan to the dark or reference being taken, or to the
// display's block of N.
void FeedMeasurement(Unit& unit, const Scan& scan);
// Processes a completed block through the chain and draws it.
void ShowMeasurement(Unit& unit);

// The driver has been told a scan time (SendScanTime): the scans that
// follow are exposed otherwise, or at least anew. A dark or reference being
// taken starts again, the status line saying so, and so does the display's
// block of N, so that no average mixes two exposures; the complete scan
// that may straddle the change is left out of both. A mode whose dark or
// reference belongs to another scan time falls back to Counts at once.
void ExposureChanged(Unit& unit);

// Draws the spectrum last shown again, after DoPaint has drawn the empty
// frame: a paint of the window must not lose it until the next block.
void PaintMeasurement(Unit& unit);

// --- the commands ---
// The settings a spectrum taken now is taken under.
SpectrumSettings SampleSettings(const Unit& unit);
void StartTaking(Unit& unit, StoredRole role);
bool TakingComplete(const Unit& unit);
// Keeps the completed dark or reference, in memory and in its file, unless
// it has saturated pixels: a box then says how many and nothing is kept.
void FinishTaking(Unit& unit);
void ClearDarkAndReference(Unit& unit);
// Refuses, in a box, a mode whose dark or reference is missing or stale:
// the window then stays in (or returns to) Counts.
void ChooseMode(Unit& unit, DisplayMode mode);
// At start-up: the mode, N and k the last session left. A mode refused as
// ChooseMode would refuse it falls back to Counts, the status line saying
// why, without a box: nothing was asked for yet.
void RestoreMeasurement(Unit& unit, DisplayMode mode, int averaged, int smoothing);
void AskAveragedScans(Unit& unit);
void AskSmoothing(Unit& unit);
void ToggleAxes(Unit& unit);
// The axes setting and the stored dark and reference, at start-up. A stored
// file that does not read is reported in a box and not used.
void LoadMeasurement(Unit& unit);
// Asks for a .csv or .jdx file and writes the displayed spectrum to it. A
// name with another extension is refused in a box and the dialog asked
// again with that name; Cancel ends the command.
void ExportSpectrum(Unit& unit);

// The measurement's part of the status line: the progress of a dark or
// reference being taken ("Taking dark: 12 of 32 scans", "Taking dark again
// at 400 ms: 3 of 32 scans" once the scan time changed under it), why the
// window fell back to Counts, the flagged pixels ("37 pixels saturated");
// empty while it has nothing to say. Each part leads with its essential
// words: the line is narrow, and a window cuts what does not fit.
std::string MeasurementStatusText(const Unit& unit);

}  // namespace razezi
