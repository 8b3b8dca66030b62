#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "calibration/channel_table.h"
#include "platform/failure.h"

namespace razezi {

// The quadratic wavelength calibration: the wavelength of pixel p on channel
// ch is CalC3[ch] + CalC1[ch] * p + CalC2[ch] * p^2. CalC4 is kept and saved
// but enters no computation. Only slot 1 is ever given a value.
struct Calibration {
  ChannelTable<float> CalC1, CalC2, CalC3, CalC4;
  // Slot 1 as LoadCalibration left it.
  float SavedC1 = 0, SavedC2 = 0, SavedC3 = 0, SavedC4 = 0;
};

// A value of the settings file that does not convert. The message is the
// conversion's own; the section, the key and the text say which line of the
// file it was, and `problem` what is wrong with it.
class SettingsValueError : public ConversionError {
public:
  SettingsValueError(const ConversionError& error, std::string section, std::string key,
                     std::string text, std::string problem)
      : ConversionError(error),
        section(std::move(section)),
        key(std::move(key)),
        text(std::move(text)),
        problem(std::move(problem)) {}
  std::string section;
  std::string key;
  std::string text;
  std::string problem;
};

// Puts the defaults into slot 1, reads section "Cal" of the settings file over
// them and takes the start-up copies. Raises SettingsValueError for a value
// that does not convert, leaving the later slots at their defaults and the copies
// untaken, and IoError for a file that exists but cannot be read. Writes
// nothing.
void LoadCalibration(Calibration& cal, const std::filesystem::path& settingsFile,
                     char decimalSeparator);

// Coefficient `index` (1 to 4: c1 to c4) of slot 1 in the text the settings
// file holds it in: FloatFixedText(14, 12, ...), c3 FloatFixedText(6, 3, ...).
std::string SettingsFileText(const Calibration& cal, int index);

// Writes c1 to c4 of slot 1, each as its own update of the file. Raises
// Failure "Unable to write to RAZezi.ini" when an update is refused.
void SaveCalibration(const Calibration& cal, const std::filesystem::path& settingsFile);

// The wavelength of `pixel` on `channel` in nanometres, rounded to single.
float Wavelength(const Calibration& cal, int pixel, int channel);

// The wavelength of `pixel` on `channel` as FloatFixedText(7, 1, ...).
std::string WavelengthText(const Calibration& cal, int pixel, int channel);

}  // namespace razezi
