#include "calibration/lamp_report.h"

#include "calibration/calibration_dialog.h"
#include "calibration/number_text.h"

namespace razezi {
namespace {

constexpr int Channel = 1;

std::string Column(int width, int decimals, double value) {
  return FloatFixedText(width, decimals, static_cast<float>(value));
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

Calibration WithLampCalibration(const Calibration& current, const LampCalibration& result) {
  Calibration next = current;
  next.CalC1[Channel] = static_cast<float>(result.fit.c1);
  next.CalC2[Channel] = static_cast<float>(result.fit.c2);
  next.CalC3[Channel] = static_cast<float>(result.fit.c3);
  return next;
}

std::string LampReportText(const LampCalibration& result, const Calibration& current) {
  std::string text = std::string(result.lamp) +
                     " lamp lines (air wavelengths): " + std::to_string(result.lines.size()) +
                     " identified of " + std::to_string(result.linesFound) + " found\n";
  text += "   Pixel   Known nm  Fitted nm  Residual nm  Residual px\n";
  for (const FittedLine& line : result.lines) {
    text += Column(8, 2, line.pixel) + Column(11, 3, line.knownNm) + Column(11, 3, line.fittedNm) +
            Column(13, 4, line.residualNm) + Column(13, 4, line.residualPixels) + "\n";
  }
  text += "RMS residual: " + Column(0, 4, result.rmsNm) + " nm, " + Column(0, 4, result.rmsPixels) +
          " pixel\n";
  const Calibration next = WithLampCalibration(current, result);
  constexpr std::size_t Label = 34, Value = 18;
  text += Padded("", Label) + Padded("Now", Value) + "New\n";
  text +=
      Padded("Unit 1 c1", Label) + Padded(ScaledC1Text(current), Value) + ScaledC1Text(next) + "\n";
  text +=
      Padded("Unit 1 c2", Label) + Padded(ScaledC2Text(current), Value) + ScaledC2Text(next) + "\n";
  text += Padded("Unit 1 c3 (starting wavelength)", Label) +
          Padded(StartWavelengthText(current), Value) + StartWavelengthText(next) + "\n";
  return text;
}

}  // namespace razezi
