#include "calibration/calibration_store.h"

#include "calibration/ini_file.h"
#include "calibration/number_text.h"
#include "calibration/text_to_number.h"

namespace razezi {
namespace {

constexpr std::string_view Section = "Cal";

// The coefficients in the order of their keys. The default texts of c1 and c2
// are the fixed texts of their default singles; each of the four converts back
// to exactly its default.
struct Coefficient {
  const char* key;
  ChannelTable<float> Calibration::*table;
  float Calibration::*saved;
  float defaultValue;
  const char* defaultText;
  int width;
  int decimals;
};
constexpr Coefficient Coefficients[] = {
    {"c1", &Calibration::CalC1, &Calibration::SavedC1, 0.34536F, "0.345360010862", 14, 12},
    {"c2", &Calibration::CalC2, &Calibration::SavedC2, 0.000032F, "0.000032000000", 14, 12},
    {"c3", &Calibration::CalC3, &Calibration::SavedC3, 337.6F, "337.6", 6, 3},
    {"c4", &Calibration::CalC4, &Calibration::SavedC4, 0.0F, "0.000000", 14, 12},
};

std::string CoefficientText(const Calibration& cal, const Coefficient& c) {
  return FloatFixedText(c.width, c.decimals, (cal.*c.table)[1]);
}

}  // namespace

void LoadCalibration(Calibration& cal, const std::filesystem::path& settingsFile,
                     char decimalSeparator) {
  for (const Coefficient& c : Coefficients) {
    (cal.*c.table)[1] = c.defaultValue;
  }
  // Each key is stored before the next is read, so that a text that does not
  // convert leaves the earlier keys with the file's values.
  for (const Coefficient& c : Coefficients) {
    const std::string text = ReadIniString(settingsFile, Section, c.key, c.defaultText);
    try {
      (cal.*c.table)[1] = RoundToSingle(FloatFromText(text, decimalSeparator));
    } catch (const ConversionError& error) {
      throw SettingsValueError(error, std::string(Section), c.key, text, "is not a number");
    }
  }
  for (const Coefficient& c : Coefficients) {
    cal.*c.saved = (cal.*c.table)[1];
  }
}

std::string SettingsFileText(const Calibration& cal, int index) {
  return CoefficientText(cal, Coefficients[index - 1]);
}

void SaveCalibration(const Calibration& cal, const std::filesystem::path& settingsFile) {
  for (const Coefficient& c : Coefficients) {
    WriteIniString(settingsFile, Section, c.key, CoefficientText(cal, c));
  }
}

float Wavelength(const Calibration& cal, int pixel, int channel) {
  // One operation per statement, in this order, each rounded to extended
  // precision: the last digit of the text depends on it. The library is built
  // with -ffp-contract=off so that nothing is fused.
  const long double p = pixel;
  long double a = p * static_cast<long double>(cal.CalC1[channel]);
  a = a + static_cast<long double>(cal.CalC3[channel]);
  long double b = p * static_cast<long double>(cal.CalC2[channel]);
  b = b * p;
  const long double lambda = a + b;
  return RoundToSingle(lambda);
}

std::string WavelengthText(const Calibration& cal, int pixel, int channel) {
  return FloatFixedText(7, 1, Wavelength(cal, pixel, channel));
}

}  // namespace razezi
