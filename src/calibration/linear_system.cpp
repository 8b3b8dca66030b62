/*
 * Solves the augmented 3 x 3 system in place: forward elimination that swaps up the row with the
 * largest pivot, then back substitution, leaving the caller's matrix overwritten.
 */
#include "calibration/linear_system.h"

#include <cmath>
#include <utility>

namespace razezi {

std::optional<std::array<double, 3>> SolveThreeByThree(double m[3][4], double tiny) {
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int row = col + 1; row < 3; ++row) {
      if (std::abs(m[row][col]) > std::abs(m[pivot][col])) pivot = row;
    }
    if (pivot != col) std::swap(m[pivot], m[col]);
    // The negated comparison also rejects a NaN pivot, so back substitution never divides by a
    // pivot that failed this test.
    if (!(std::abs(m[col][col]) > tiny)) return std::nullopt;
    for (int row = col + 1; row < 3; ++row) {
      const double factor = m[row][col] / m[col][col];
      for (int k = col; k < 4; ++k) m[row][k] -= factor * m[col][k];
    }
  }
  std::array<double, 3> solution{};
  for (int row = 2; row >= 0; --row) {
    double sum = m[row][3];
    for (int k = row + 1; k < 3; ++k) sum -= m[row][k] * solution[k];
    solution[row] = sum / m[row][row];
  }
  return solution;
}

}  // namespace razezi
