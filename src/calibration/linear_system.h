#pragma once

#include <array>
#include <optional>

namespace razezi {

// The 3 x 3 system of `augmented` (three rows of three coefficients and the
// right-hand side), solved by Gaussian elimination with partial pivoting.
// Nothing when a pivot is no larger than `tiny`.
std::optional<std::array<double, 3>> SolveThreeByThree(double augmented[3][4], double tiny);

}  // namespace razezi
