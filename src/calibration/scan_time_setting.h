#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace razezi {

// The scan time (the detector's exposure) the program may set, in
// milliseconds.
inline constexpr std::int32_t ShortestScanTimeMs = 1;
inline constexpr std::int32_t LongestScanTimeMs = 60000;
// The scan time when the settings file holds none.
inline constexpr std::int32_t DefaultScanTimeMs = 100;

// A scan time typed or read as text: a whole number of milliseconds from
// ShortestScanTimeMs to LongestScanTimeMs. Raises ConversionError "'TEXT' is
// no scan time from 1 to 60000 ms." for anything else.
std::int32_t ScanTimeFromText(std::string_view text);

// The scan time of the settings file: key "ScanTimeMs" of section
// "Acquisition", DefaultScanTimeMs when the file, the section or the key is
// missing. Raises SettingsValueError for a value that is no scan time, and
// IoError for a file that exists but cannot be read. Writes nothing.
std::int32_t LoadScanTime(const std::filesystem::path& settingsFile);

// Writes the scan time into the settings file, as one atomic update. Raises
// Failure "Unable to write to RAZezi.ini" when the update is refused.
void SaveScanTime(std::int32_t milliseconds, const std::filesystem::path& settingsFile);

}  // namespace razezi
