/*
 * Reads and writes the session section of the settings file: the display mode, the number of
 * averaged scans and the smoothing. RestoreSessionSettings reads all three and hands them to
 * RestoreMeasurement. Any entry that cannot be parsed, or lies out of range, falls back to its
 * standard value. The Keep functions each write one current value back, passing its standard value
 * along to UpdateIniString. A failed write only shows a box.
 */
#include "acquisition/session_settings.h"

#include <array>
#include <exception>
#include <optional>
#include <string>

#include "acquisition/measuring.h"
#include "calibration/ini_file.h"
#include "calibration/text_to_number.h"
#include "platform/number_box.h"

namespace razezi {
namespace {

constexpr std::string_view ModeKey = "Mode";
constexpr std::string_view ScansKey = "Scans";
constexpr std::string_view SmoothingKey = "Smoothing";

// N and k as a window starts without the file's word: no averaging, no
// smoothing.
constexpr int StandardScans = MinAveragedScans;
constexpr int StandardSmoothing = 0;

// These are the modes ModeOf tries, in order, so each needs its own ModeKeyText for a match to
// pick one mode.
constexpr std::array Modes{DisplayMode::Counts, DisplayMode::DarkCorrected,
                           DisplayMode::Transmittance, DisplayMode::Absorbance};

// The whole number of `key` when it lies from `lowest` to `highest`,
// `standard` otherwise.
int NumberOf(const Unit& unit, std::string_view key, int standard, int lowest, int highest) {
  const std::string text = ReadIniString(unit.settingsFile, SessionSection, key, "");
  try {
    const std::int32_t value = IntegerFromText(text);
    // An out-of-range value gives the standard, not a clamped one: with lowest 1 and highest 10, a
    // stored 12 gives `standard`.
    return value >= lowest && value <= highest ? value : standard;
  } catch (const ConversionError&) {
    return standard;
  }
}

DisplayMode ModeOf(const Unit& unit) {
  const std::string text =
      ReadIniString(unit.settingsFile, SessionSection, ModeKey, ModeKeyText(DisplayMode::Counts));
  // Text that matches no mode's key falls through to Counts.
  for (const DisplayMode mode : Modes) {
    if (text == ModeKeyText(mode)) return mode;
  }
  return DisplayMode::Counts;
}

void Keep(Unit& unit, std::string_view key, std::string_view value, std::string_view standard) {
  try {
    UpdateIniString(unit.settingsFile, SessionSection, key, value, standard);
  } catch (const std::exception& failure) {
    // The setting changes all the same; only the next start will not know.
    ShowFailureBox(unit.platform, failure);
  }
}

}  // namespace

std::string_view ModeKeyText(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::Counts:
      break;
    case DisplayMode::DarkCorrected:
      return "DarkCorrected";
    case DisplayMode::Transmittance:
      return "Transmittance";
    case DisplayMode::Absorbance:
      return "Absorbance";
  }
  return "Counts";
}

void RestoreSessionSettings(Unit& unit) {
  RestoreMeasurement(unit, ModeOf(unit),
                     NumberOf(unit, ScansKey, StandardScans, MinAveragedScans, MaxAveragedScans),
                     NumberOf(unit, SmoothingKey, StandardSmoothing, 0, MaxSmoothing));
}

void KeepMode(Unit& unit) {
  // The mode is written as the same words ModeOf compares against, so a kept mode reads back as
  // itself at the next start.
  Keep(unit, ModeKey, ModeKeyText(unit.measurement->mode), ModeKeyText(DisplayMode::Counts));
}

void KeepAveragedScans(Unit& unit) {
  // N is written as decimal digits, which NumberOf reads back through IntegerFromText.
  Keep(unit, ScansKey, std::to_string(unit.measurement->averaged), std::to_string(StandardScans));
}

void KeepSmoothing(Unit& unit) {
  Keep(unit, SmoothingKey, std::to_string(unit.measurement->smoothing),
       std::to_string(StandardSmoothing));
}

}  // namespace razezi
