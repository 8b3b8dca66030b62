/*
 * Reads, checks and writes the scan time kept under ScanTimeMs in the Acquisition section of the
 * settings file. Text is checked by ScanTimeFromText, and a load failure is rewrapped with the
 * section, key and text.
 */
#include "calibration/scan_time_setting.h"

#include <string>

#include "calibration/calibration_store.h"
#include "calibration/ini_file.h"
#include "calibration/text_to_number.h"

namespace razezi {
namespace {

constexpr std::string_view Section = "Acquisition";
constexpr std::string_view Key = "ScanTimeMs";

}  // namespace

std::int32_t ScanTimeFromText(std::string_view text) {
  std::int32_t ms = 0;
  try {
    ms = IntegerFromText(text);
  } catch (const ConversionError&) {
    ms = 0;
  }
  if (ms < ShortestScanTimeMs || ms > LongestScanTimeMs) {
    throw ConversionError("'" + std::string(text) + "' is no scan time from " +
                          std::to_string(ShortestScanTimeMs) + " to " +
                          std::to_string(LongestScanTimeMs) + " ms.");
  }
  return ms;
}

std::int32_t LoadScanTime(const std::filesystem::path& settingsFile) {
  const std::string text =
      ReadIniString(settingsFile, Section, Key, std::to_string(DefaultScanTimeMs));
  try {
    return ScanTimeFromText(text);
  } catch (const ConversionError& error) {
    throw SettingsValueError(error, std::string(Section), std::string(Key), text,
                             "is no scan time from " + std::to_string(ShortestScanTimeMs) + " to " +
                                 std::to_string(LongestScanTimeMs) + " ms");
  }
}

void SaveScanTime(std::int32_t milliseconds, const std::filesystem::path& settingsFile) {
  WriteIniString(settingsFile, Section, Key, std::to_string(milliseconds));
}

}  // namespace razezi
