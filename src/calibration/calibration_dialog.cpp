#include "calibration/calibration_dialog.h"

#include "calibration/number_text.h"
#include "calibration/text_to_number.h"
#include "platform/number_box.h"

namespace razezi {
namespace {

constexpr int Channel = 1;
// Doubling and quadrupling a single are exact, and so are halving and
// quartering the answer back unless it falls among the subnormals.
constexpr float C1Scale = 2.0F;
constexpr float C2Scale = 4.0F;

std::string Caption(const char* part) { return "Unit " + std::to_string(Channel) + part; }

float Answer(Platform& platform, const std::string& caption, const std::string& prompt,
             const std::string& defaultText) {
  return AskNumber(platform, caption, prompt, defaultText, [&platform](std::string_view text) {
    return SingleFromText(text, platform.decimalSeparator());
  });
}

}  // namespace

std::string ScaledC1Text(const Calibration& cal) {
  return FloatFixedText(14, 12, C1Scale * cal.CalC1[Channel]);
}

std::string ScaledC2Text(const Calibration& cal) {
  return FloatFixedText(14, 12, C2Scale * cal.CalC2[Channel]);
}

std::string StartWavelengthText(const Calibration& cal) {
  return FloatFixedText(6, 3, cal.CalC3[Channel]);
}

void EditUnitCoefficients(Platform& platform, Calibration& cal) {
  // Each default text is formed only after the previous answer is stored.
  cal.CalC1[Channel] =
      Answer(platform, Caption(" c1"), "VIS=0.7  C=0.8", ScaledC1Text(cal)) / C1Scale;
  cal.CalC2[Channel] =
      Answer(platform, Caption(" c2"), "VIS=0.00012  C=-0.00015", ScaledC2Text(cal)) / C2Scale;
  const std::string current = StartWavelengthText(cal);
  cal.CalC3[Channel] = Answer(platform, Caption(" c3 (starting wavelength)"), current, current);
}

}  // namespace razezi
