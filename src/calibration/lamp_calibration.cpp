/*
 * Turns a lamp scan into a wavelength calibration. The lines found in the scan are identified
 * against a lamp's table, starting from the calibration in force, and a quadratic is fitted to the
 * pairs, with each residual measured in nanometres and in pixels. The outcome is then judged in a
 * fixed order: too few identified lines, then lines bunched in too few sixths of the detector,
 * then an RMS residual above the pixel limit. The mercury-argon table is tried first, and neon is
 * tried with the same found lines only when mercury-argon is refused.
 */
#include "calibration/lamp_calibration.h"

#include <algorithm>
#include <cmath>

#include "calibration/lamp_lines.h"
#include "calibration/line_finder.h"
#include "calibration/line_identification.h"
#include "calibration/number_text.h"

namespace razezi {
namespace {

constexpr int DetectorPixels = PixelCount;

int PartsWithLines(const std::vector<FittedLine>& lines) {
  bool seen[DetectorParts] = {};
  for (const FittedLine& line : lines) {
    // A centre's share of the way along the detector, times six, picks its sixth: a centre halfway
    // along falls in part 3. The clamp puts a centre at or past either end into the first or last
    // part.
    const int part = std::clamp(static_cast<int>(line.pixel * DetectorParts / DetectorPixels), 0,
                                DetectorParts - 1);
    seen[part] = true;
  }
  return static_cast<int>(std::count(std::begin(seen), std::end(seen), true));
}

LampCalibration Calibrate(const std::vector<FoundLine>& found, const Quadratic& current,
                          const LampLineTable& table) {
  LampCalibration result;
  result.lamp = table.name;
  result.linesFound = static_cast<int>(found.size());
  const std::vector<LinePair> pairs = IdentifyLines(found, current, table.wavelengthsNm);
  const std::optional<Quadratic> fit = FitQuadratic(pairs);
  if (fit) {
    result.fit = *fit;
    double sumNm = 0, sumPixels = 0;
    for (const LinePair& pair : pairs) {
      const double fitted = (*fit)(pair.pixel);
      const double residual = pair.wavelengthNm - fitted;
      // The local slope in nm per pixel turns the residual into pixels: 0.02 nm at 0.4 nm per
      // pixel is 0.05 pixel. The absolute value keeps the residual's sign whichever way the
      // wavelength runs.
      const double residualPixels = residual / std::abs(fit->slope(pair.pixel));
      result.lines.push_back({pair.pixel, pair.wavelengthNm, fitted, residual, residualPixels});
      sumNm += residual * residual;
      sumPixels += residualPixels * residualPixels;
    }
    result.rmsNm = std::sqrt(sumNm / pairs.size());
    result.rmsPixels = std::sqrt(sumPixels / pairs.size());
  } else {
    // Without a fit the pairs are still listed, with zero fitted values and residuals, so the
    // count check and the report see them; both RMS values stay 0.
    for (const LinePair& pair : pairs) {
      result.lines.push_back({pair.pixel, pair.wavelengthNm, 0, 0, 0});
    }
  }
  if (static_cast<int>(result.lines.size()) < LeastIdentifiedLines) {
    result.refusal = Refusal::TooFewLines;
  } else if (PartsWithLines(result.lines) < LeastPartsWithLines) {
    result.refusal = Refusal::Bunched;
  } else if (!(result.rmsPixels <= RmsLimitPixels)) {
    result.refusal = Refusal::ResidualTooLarge;
  } else {
    result.refusal = Refusal::None;
  }
  return result;
}

std::string Fixed(int decimals, double value) {
  return FloatFixedText(0, decimals, static_cast<float>(value));
}

}  // namespace

LampCalibration CalibrateFromLampScan(const AveragedScan& scan, const Quadratic& current) {
  const std::vector<FoundLine> found = FindLines(scan);
  LampCalibration first = Calibrate(found, current, MercuryArgonLines());
  // The same found lines serve both tables; only the identification and the fit are repeated.
  if (first.refusal == Refusal::None) return first;
  LampCalibration second = Calibrate(found, current, NeonLines());
  // When both are refused, the mercury-argon outcome is kept, so its reason is the one the user
  // reads.
  return second.refusal == Refusal::None ? second : first;
}

std::string RefusalText(const LampCalibration& result) {
  const std::string lines = std::to_string(result.lines.size());
  switch (result.refusal) {
    case Refusal::None:
      return {};
    case Refusal::TooFewLines:
      return "Calibration refused: " + lines + " lamp lines identified (of " +
             std::to_string(result.linesFound) + " found), at least " +
             std::to_string(LeastIdentifiedLines) + " are needed.";
    case Refusal::Bunched: {
      // Bunched is only set once at least five lines are identified, so front and back exist. The
      // lines keep the order of the found lines, so these are the outermost pixels.
      return "Calibration refused: the " + lines + " lamp lines identified lie in one part of " +
             "the detector (pixels " + Fixed(0, result.lines.front().pixel) + " to " +
             Fixed(0, result.lines.back().pixel) + "); they must spread over at least " +
             std::to_string(LeastPartsWithLines) + " sixths of it.";
    }
    case Refusal::ResidualTooLarge:
      return "Calibration refused: the RMS residual of " + Fixed(3, result.rmsPixels) +
             " pixel exceeds the limit of " + Fixed(2, RmsLimitPixels) + " pixel.";
  }
  // Reached only for a value outside the named refusals.
  return {};
}

}  // namespace razezi
