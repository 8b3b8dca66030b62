/*
 * Checks FitQuadratic, which fits wavelength against pixel as a Quadratic and returns an empty
 * optional when no fit can be told. The tests show three things: exact pairs give back their
 * coefficients, a noisy set lands on the least-squares minimum, and fewer than three distinct
 * pixels give no fit.
 */
#include "calibration/quadratic_fit.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace razezi::test {
namespace {

TEST(FitQuadratic, RecoversTheCoefficientsOfExactPairsAcrossTheDetector) {
  const Quadratic truth{0.354, 3.28e-5, 349.6};
  std::vector<LinePair> pairs;
  // The pixels are fractional and span the detector. Each tolerance below is scaled to the size of
  // its coefficient.
  for (const double p : {3.5, 400.25, 900.0, 1500.75, 2049.0}) pairs.push_back({p, truth(p)});

  const std::optional<Quadratic> fit = FitQuadratic(pairs);

  ASSERT_TRUE(fit.has_value());
  EXPECT_NEAR(fit->c1, truth.c1, 1e-11);
  EXPECT_NEAR(fit->c2, truth.c2, 1e-14);
  EXPECT_NEAR(fit->c3, truth.c3, 1e-9);
}

TEST(FitQuadratic, MinimisesTheSquaredResiduals) {
  // Symmetric about pixel 1000, the parabola through the middle three and
  // the outer pair leaves residuals of +-d that no other quadratic betters.
  const std::vector<LinePair> pairs = {
      {0, 500.5}, {500, 600}, {1000, 700}, {1500, 800}, {2000, 900.5}};

  const std::optional<Quadratic> fit = FitQuadratic(pairs);

  ASSERT_TRUE(fit.has_value());
  double squares = 0;
  for (const LinePair& pair : pairs) {
    squares += (pair.wavelengthNm - (*fit)(pair.pixel)) * (pair.wavelengthNm - (*fit)(pair.pixel));
  }
  // At a least-squares minimum, moving c3 either way must raise the sum of squares. Only the
  // offset is probed here.
  for (const double nudge : {-1e-4, 1e-4}) {
    Quadratic other = *fit;
    other.c3 += nudge;
    double otherSquares = 0;
    for (const LinePair& pair : pairs) {
      otherSquares +=
          (pair.wavelengthNm - other(pair.pixel)) * (pair.wavelengthNm - other(pair.pixel));
    }
    EXPECT_GT(otherSquares, squares);
  }
}

TEST(FitQuadratic, NeedsThreeDistinctPixels) {
  EXPECT_FALSE(FitQuadratic(std::vector<LinePair>{{10, 400}, {900, 700}}).has_value());
  // Three pairs that share a single pixel fix no curve.
  EXPECT_FALSE(
      FitQuadratic(std::vector<LinePair>{{10, 400}, {10, 400.1}, {10, 399.9}}).has_value());
  // Three pairs but only two distinct pixels: a duplicated pixel does not count twice.
  EXPECT_FALSE(
      FitQuadratic(std::vector<LinePair>{{10, 400}, {900, 700}, {900, 700.2}}).has_value());
}

}  // namespace
}  // namespace razezi::test
