#pragma once

#include <string>

#include "calibration/calibration_store.h"
#include "core/unit.h"

namespace razezi {

// Convert EP: turns a chosen episodic record file into the text table
// "<file>x", one line per pixel and one column per episode taken over,
// after asking how many records to skip and letting the user confirm or
// edit the coefficients found in the file. Those coefficients are the
// table's alone: the calibration in force is the same after the command,
// whatever its outcome. The table is written off the GUI thread; the scan
// cycle runs on meanwhile. A file whose name has no ".EP" (in any case) is
// converted when its first record is a header record, and refused with a
// box otherwise.
void Co1Click(Unit& unit);

// Channel 1's c1, c2 and c3 from a header record, bit for bit; c4 is left
// as it is.
void TakeHeaderCoefficients(const Scan& header, Calibration& cal);

// "c1=... c2=... c3=...": channel 1's coefficients at the scales of the
// calibration dialog, as the conversion asks the user to confirm them.
std::string CoefficientConfirmationText(const Calibration& cal);

// The coefficients of channel 1 can give wavelengths: c1 and c2 are finite
// and other than zero, and c3 lies from 170 to 1700.
bool CoefficientsUsable(const Calibration& cal);

}  // namespace razezi
