#pragma once

#include <string>

#include "calibration/calibration_store.h"
#include "calibration/lamp_calibration.h"

namespace razezi {

// Channel 1's coefficients as a calibration from the lamp would store them:
// the fit rounded to singles, c4 as it is.
Calibration WithLampCalibration(const Calibration& current, const LampCalibration& result);

// The calibration from the lamp in words, one line per "\n": the lamp and
// the lines identified, a table of them (pixel, known and fitted
// wavelength, residual in nanometres and in pixels), the RMS residual, and
// the coefficients in force beside the new ones, in the texts of the
// calibration dialog.
std::string LampReportText(const LampCalibration& result, const Calibration& current);

// The same for a shell, where the values are pasted into the settings file
// or `razezi-ep convert --coefficients`: the lines, then c1, c2 and c3 in
// force and new as the settings file holds them, with the dialog's
// "Unit 1 c1" (2 x c1) and "Unit 1 c2" (4 x c2) beside them, and the new
// values as --coefficients takes them.
std::string LampReportTextForShell(const LampCalibration& result, const Calibration& current);

}  // namespace razezi
