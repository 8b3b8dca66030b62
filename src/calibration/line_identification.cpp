#include "calibration/line_identification.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>

namespace razezi {
namespace {

// The guess's error may also bend a little: room for that around the limits.
constexpr double GuessMarginNm = 2;
// Lines closer than this on the detector give no useful scale.
constexpr double LeastPairSpanPixels = 100;
// A scale of the guess's wavelengths this far from 1 is beyond the limits.
constexpr double ScaleLimit = GuessDispersionLimit + 0.005;
// How close a corrected guess must bring a line to a table line, before
// the curvature of the correction is known.
constexpr double ProposalToleranceNm = 2;
// After a fit: the least tolerance, in pixels, and the tolerance in robust
// standard deviations of the residuals.
constexpr double LeastTolerancePixels = 0.3;
constexpr double ToleranceInSigmas = 5;
constexpr int MostRefinements = 20;

using Model = std::function<double(double pixel)>;

// The table line nearest to `nm`, or end.
std::span<const double>::iterator Nearest(std::span<const double> table, double nm) {
  const auto above = std::lower_bound(table.begin(), table.end(), nm);
  if (above == table.begin()) return above;
  const auto below = std::prev(above);
  if (above == table.end()) return below;
  return (nm - *below) <= (*above - nm) ? below : above;
}

// Each found line to its nearest table line within `tolerance` of what
// `model` puts it at; a table line claimed twice goes to the closer claim.
std::vector<LinePair> Match(std::span<const FoundLine> found, std::span<const double> table,
                            const Model& model,
                            const std::function<double(double pixel)>& toleranceNm) {
  struct Claim {
    double pixel, wavelength, miss;
  };
  std::vector<Claim> claims;
  for (const FoundLine& line : found) {
    const double nm = model(line.pixel);
    const auto nearest = Nearest(table, nm);
    if (nearest == table.end()) continue;
    const double miss = std::abs(*nearest - nm);
    if (miss <= toleranceNm(line.pixel)) claims.push_back({line.pixel, *nearest, miss});
  }
  std::vector<LinePair> pairs;
  for (std::size_t i = 0; i < claims.size(); ++i) {
    bool closest = true;
    for (std::size_t j = 0; j < claims.size(); ++j) {
      if (j != i && claims[j].wavelength == claims[i].wavelength &&
          (claims[j].miss < claims[i].miss || (claims[j].miss == claims[i].miss && j < i))) {
        closest = false;
      }
    }
    if (closest) pairs.push_back({claims[i].pixel, claims[i].wavelength});
  }
  return pairs;
}

struct Correction {
  double offset = 0, scale = 1;
  int matched = 0;
  double miss = std::numeric_limits<double>::infinity();
};

// Found lines that the corrected guess brings onto a table line, and by how
// much they miss in all.
void Score(Correction& correction, std::span<const double> guessed, std::span<const double> table) {
  correction.matched = 0;
  correction.miss = 0;
  for (const double nm : guessed) {
    const double corrected = correction.offset + correction.scale * nm;
    const auto nearest = Nearest(table, corrected);
    const double miss = std::abs(*nearest - corrected);
    if (miss <= ProposalToleranceNm) {
      ++correction.matched;
      correction.miss += miss;
    }
  }
}

bool Better(const Correction& a, const Correction& b) {
  return a.matched > b.matched || (a.matched == b.matched && a.miss < b.miss);
}

Correction BestCorrection(std::span<const FoundLine> found, const Quadratic& guess,
                          std::span<const double> table) {
  std::vector<double> guessed;
  std::vector<std::vector<double>> candidates;
  for (const FoundLine& line : found) {
    const double nm = guess(line.pixel);
    guessed.push_back(nm);
    const double reach = GuessOffsetLimitNm + GuessMarginNm +
                         (GuessDispersionLimit + 0.005) * std::abs(nm - guess.c3);
    const auto first = std::lower_bound(table.begin(), table.end(), nm - reach);
    const auto last = std::upper_bound(table.begin(), table.end(), nm + reach);
    candidates.emplace_back(first, last);
  }
  Correction best;
  best.matched = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (std::size_t j = i + 1; j < found.size(); ++j) {
      if (std::abs(found[j].pixel - found[i].pixel) < LeastPairSpanPixels) continue;
      const double span = guessed[j] - guessed[i];
      if (span == 0) continue;
      for (const double a : candidates[i]) {
        for (const double b : candidates[j]) {
          Correction proposal;
          proposal.scale = (b - a) / span;
          if (!(std::abs(proposal.scale - 1) <= ScaleLimit)) continue;
          proposal.offset = a - proposal.scale * guessed[i];
          Score(proposal, guessed, table);
          if (Better(proposal, best)) best = proposal;
        }
      }
    }
  }
  return best;
}

double RobustSigmaPixels(std::span<const LinePair> pairs, const Quadratic& fit) {
  std::vector<double> residuals;
  for (const LinePair& pair : pairs) {
    residuals.push_back(std::abs(pair.wavelengthNm - fit(pair.pixel)) /
                        std::abs(fit.slope(pair.pixel)));
  }
  const auto middle = residuals.begin() + static_cast<std::ptrdiff_t>(residuals.size() / 2);
  std::nth_element(residuals.begin(), middle, residuals.end());
  constexpr double MadToSigma = 1.4826;
  return MadToSigma * *middle;
}

}  // namespace

std::vector<LinePair> IdentifyLines(std::span<const FoundLine> found, const Quadratic& guess,
                                    std::span<const double> tableNm) {
  if (found.empty() || tableNm.empty()) return {};
  const Correction best = BestCorrection(found, guess, tableNm);
  if (best.matched == 0) return {};
  std::vector<LinePair> pairs = Match(
      found, tableNm, [&](double p) { return best.offset + best.scale * guess(p); },
      [](double) { return ProposalToleranceNm; });
  for (int round = 0; round < MostRefinements; ++round) {
    const std::optional<Quadratic> fit = FitQuadratic(pairs);
    if (!fit) break;
    const double tolerancePixels =
        std::max(LeastTolerancePixels, ToleranceInSigmas * RobustSigmaPixels(pairs, *fit));
    std::vector<LinePair> next = Match(
        found, tableNm, *fit, [&](double p) { return tolerancePixels * std::abs(fit->slope(p)); });
    if (next == pairs) break;
    pairs = std::move(next);
  }
  return pairs;
}

}  // namespace razezi
