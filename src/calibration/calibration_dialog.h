#pragma once

#include <string>

#include "calibration/calibration_store.h"
#include "platform/platform.h"

namespace razezi {

// Channel 1's coefficients as the dialog shows them: c1 doubled and c2
// times four, each as FloatFixedText(14, 12, ...), and c3 as
// FloatFixedText(6, 3, ...). With the scaled values e1 and e2 the
// wavelength of pixel p reads c3 + e1 * (p / 2) + e2 * (p / 2)^2.
std::string ScaledC1Text(const Calibration& cal);
std::string ScaledC2Text(const Calibration& cal);
std::string StartWavelengthText(const Calibration& cal);

// The three boxes "Unit 1 c1", "Unit 1 c2" and "Unit 1 c3 (starting
// wavelength)", one after the other; each answer is stored into channel 1
// as soon as its box closes. A cancelled box answers its default text. An
// answer that is no number, or lies beyond the single range, is shown with
// its ConversionError's message, and the box asks again (AskNumber).
void EditUnitCoefficients(Platform& platform, Calibration& cal);

}  // namespace razezi
