#pragma once

#include "calibration/lamp_calibration.h"
#include "core/unit.h"

namespace razezi {

// The scans Calibrate from Lamp may average, at most.
inline constexpr int MostLampScans = 1000;

// Setup > "Calibrate from Lamp...", first half: asks how many scans to
// average ("10" by default) and starts averaging the next complete scans
// the scan cycle takes; ticks go on as before. An answer that is no whole
// number from 1 to MostLampScans is shown and asked again (AskNumber).
// Asked again while an average is under way, it starts afresh.
void StartLampCalibration(Unit& unit);

// Whether the average has all its scans, so that FinishLampCalibration has
// work to do.
bool LampAverageComplete(const Unit& unit);

// The second half, once the average is complete: finds, identifies and
// fits the lamp's lines starting from the calibration in force. A refused
// fit is shown with its reason and changes nothing. Otherwise the result
// box shows the lines and the coefficients; OK stores the new c1 to c3 into
// channel 1 and writes the settings file (c4 kept), Cancel changes
// nothing. Raises the failure of the settings write.
void FinishLampCalibration(Unit& unit);

// The calibration of channel 1 as a starting guess.
Quadratic CalibrationInForce(const Calibration& cal);

}  // namespace razezi
