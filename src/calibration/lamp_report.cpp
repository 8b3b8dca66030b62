/*
 * Builds the text reports of a calibration from the lamp, and the Calibration it would store. Both
 * report functions first derive the new calibration from the one in force, then append the table
 * of lines and rows that set the value in force beside the new one in fixed-width columns. The
 * shell report adds the coefficients in their settings-file form and one comma-separated line for
 * the command line.
 */
#include "calibration/lamp_report.h"

#include <string_view>

#include "calibration/calibration_dialog.h"
#include "calibration/number_text.h"

namespace razezi {
namespace {

// Only this index of each coefficient array is replaced; every other channel is copied unchanged
// from the calibration in force.
constexpr int Channel = 1;

std::string Column(int width, int decimals, double value) {
  return FloatFixedText(width, decimals, static_cast<float>(value));
}

// Text longer than the width is left whole, so it pushes the next column right instead of being
// cut.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The longest labels used here are 31 characters, so at least three spaces separate a label from
// the value in force.
constexpr std::size_t Label = 34, Value = 18;

// One line of the coefficients table: a label, then the value in force and
// the new one.
std::string Row(std::string_view label, const std::string& now, const std::string& next) {
  return Padded(std::string(label), Label) + Padded(now, Value) + next + "\n";
}

// The lamp, the lines identified and the RMS residual.
std::string LinesText(const LampCalibration& result) {
  std::string text = std::string(result.lamp) +
                     " lamp lines (air wavelengths): " + std::to_string(result.lines.size()) +
                     " identified of " + std::to_string(result.linesFound) + " found\n";
  // The heading's spacing matches the column widths 8, 11, 11, 13 and 13 used below.
  text += "   Pixel   Known nm  Fitted nm  Residual nm  Residual px\n";
  for (const FittedLine& line : result.lines) {
    text += Column(8, 2, line.pixel) + Column(11, 3, line.knownNm) + Column(11, 3, line.fittedNm) +
            Column(13, 4, line.residualNm) + Column(13, 4, line.residualPixels) + "\n";
  }
  text += "RMS residual: " + Column(0, 4, result.rmsNm) + " nm, " + Column(0, 4, result.rmsPixels) +
          " pixel\n";
  return text;
}

}  // namespace

Calibration WithLampCalibration(const Calibration& current, const LampCalibration& result) {
  Calibration next = current;
  // The fit's doubles are narrowed to floats here, so the "New" column shows exactly what would be
  // stored rather than the unrounded fit.
  next.CalC1[Channel] = static_cast<float>(result.fit.c1);
  next.CalC2[Channel] = static_cast<float>(result.fit.c2);
  next.CalC3[Channel] = static_cast<float>(result.fit.c3);
  return next;
}

std::string LampReportText(const LampCalibration& result, const Calibration& current) {
  const Calibration next = WithLampCalibration(current, result);
  return LinesText(result) + Row("", "Now", "New") +
         Row("Unit 1 c1", ScaledC1Text(current), ScaledC1Text(next)) +
         Row("Unit 1 c2", ScaledC2Text(current), ScaledC2Text(next)) +
         Row("Unit 1 c3 (starting wavelength)", StartWavelengthText(current),
             StartWavelengthText(next));
}

std::string LampReportTextForShell(const LampCalibration& result, const Calibration& current) {
  const Calibration next = WithLampCalibration(current, result);
  std::string text = LinesText(result) + Row("", "Now", "New");
  // Settings-file coefficients 1 to 3, each with its value in force beside the new one.
  for (int c = 1; c <= 3; ++c) {
    text += Row("c" + std::to_string(c), SettingsFileText(current, c), SettingsFileText(next, c));
  }
  text += Row("Unit 1 c1 (the dialog's 2 x c1)", ScaledC1Text(current), ScaledC1Text(next)) +
          Row("Unit 1 c2 (the dialog's 4 x c2)", ScaledC2Text(current), ScaledC2Text(next));
  // Comma-separated with no spaces, in the order c1, c2, c3.
  text += "New, for convert --coefficients: " + SettingsFileText(next, 1) + "," +
          SettingsFileText(next, 2) + "," + SettingsFileText(next, 3) + "\n";
  return text;
}

}  // namespace razezi
