#pragma once

#include <span>
#include <vector>

#include "calibration/line_finder.h"
#include "calibration/quadratic_fit.h"

namespace razezi {

// How far the current calibration, the starting guess, may be off for the
// lines still to be identified: in offset, and in dispersion as a part of
// it.
inline constexpr double GuessOffsetLimitNm = 15;
inline constexpr double GuessDispersionLimit = 0.03;

// The found lines that are lines of the table, each with its wavelength, in
// pixel order; no table line is given to two found lines. First every pair
// of found lines far enough apart, paired with every two table lines the
// guess allows them, proposes a correction of the guess (an offset and a
// scale of its wavelengths); the one that brings the most found lines onto
// table lines wins. Then quadratic fits over the lines it matched take in
// the lines that come near a table line and put out those that stray, until
// the matches no longer change.
std::vector<LinePair> IdentifyLines(std::span<const FoundLine> found, const Quadratic& guess,
                                    std::span<const double> tableNm);

}  // namespace razezi
