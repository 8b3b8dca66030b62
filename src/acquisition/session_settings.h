#pragma once

#include <string_view>

#include "core/unit.h"

namespace razezi {

// The Measure menu's settings of a session, kept from one start to the next
// in section [Session] of the settings file: the mode shown ("Mode", one of
// ModeKeyText's names), N ("Scans") and k ("Smoothing"). A key is written
// only when its value changes from what the file gives, so that the file of
// a user who changes none of them stays as it was, byte for byte.
inline constexpr std::string_view SessionSection = "Session";

// The mode's name in the file: "Counts", "DarkCorrected", "Transmittance",
// "Absorbance".
std::string_view ModeKeyText(DisplayMode mode);

// At start-up, once the dark and reference are loaded: N, k and the mode of
// the file. A value that is not valid (an unknown mode, N outside 1 to 1000,
// k outside 0 to 50, no whole number) is passed over for the default, never
// a failure: these settings only spare the user a few clicks. A mode whose
// dark or reference is missing or stale falls back to Counts, the status
// line saying why.
void RestoreSessionSettings(Unit& unit);

// Each writes its own key after the user chose through the menu; a file
// that cannot be written is told in a box, the setting changing all the
// same.
void KeepMode(Unit& unit);
void KeepAveragedScans(Unit& unit);
void KeepSmoothing(Unit& unit);

}  // namespace razezi
