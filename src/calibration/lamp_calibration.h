#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calibration/quadratic_fit.h"
#include "calibration/scan_average.h"

namespace razezi {

// What a calibration from the lamp needs before it is believed.
inline constexpr int LeastIdentifiedLines = 5;
// The detector in sixths: the lines must fall in at least this many of
// them, or the quadratic is fixed by one part of the detector only.
inline constexpr int DetectorParts = 6;
inline constexpr int LeastPartsWithLines = 3;
// The RMS residual above which a fit is refused, in pixels: a well
// identified lamp leaves a few hundredths of a pixel; a line taken for
// another leaves whole pixels.
inline constexpr double RmsLimitPixels = 0.25;

enum class Refusal { None, TooFewLines, Bunched, ResidualTooLarge };

// One identified line as the fit sees it.
struct FittedLine {
  double pixel;
  double knownNm;
  double fittedNm;
  double residualNm;      // known minus fitted
  double residualPixels;  // the same in pixels at the line
};

struct LampCalibration {
  Refusal refusal = Refusal::TooFewLines;
  std::string_view lamp;  // the table the lines were identified in
  int linesFound = 0;
  std::vector<FittedLine> lines;
  Quadratic fit;  // when at least three lines were identified
  double rmsNm = 0;
  double rmsPixels = 0;
};

// Finds the lamp's lines in `scan`, identifies them starting from
// `current`, the calibration in force, and fits the new calibration: with
// the mercury-argon lines first, with the neon lines when those are
// refused. The mercury-argon outcome, refused or not, unless neon is
// accepted.
LampCalibration CalibrateFromLampScan(const AveragedScan& scan, const Quadratic& current);

// Why a calibration was refused, as the user reads it: a sentence that names
// the reason and the figures behind it.
std::string RefusalText(const LampCalibration& result);

}  // namespace razezi
