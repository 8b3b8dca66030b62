#include "calibration/line_finder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "calibration/line_centre.h"

namespace razezi {
namespace {

// The dark level follows the detector slowly; a window much wider than a
// line keeps the lines out of its median.
constexpr int BaselineHalfWindow = 32;
// Neither neighbour of a line's peak is lower than this part of it: the
// profile spans several pixels.
constexpr double NeighbourPart = 0.2;
constexpr int SaturationReach = 3;
// A profile is fitted to its peak pixel and this many on either side;
// neighbours this close share their pixels with it.
constexpr int FitReach = 2;
constexpr int NeighbourReach = 8;
constexpr int FitRounds = 3;
// Two lines run together are wider than one by more than this factor.
constexpr double BlendWidthFactor = 1.2;
// Whole counts: averaged or not, a noise estimate below one count means a
// scan too smooth to tell.
constexpr double LeastNoise = 1;

double Median(std::vector<double>& values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

std::vector<double> Baseline(const std::vector<double>& counts) {
  const int n = static_cast<int>(counts.size());
  std::vector<double> baseline(counts.size());
  std::vector<double> window;
  for (int p = 0; p < n; ++p) {
    const int first = std::max(0, p - BaselineHalfWindow);
    const int last = std::min(n - 1, p + BaselineHalfWindow);
    window.assign(counts.begin() + first, counts.begin() + last + 1);
    baseline[p] = Median(window);
  }
  return baseline;
}

// From the differences of neighbouring pixels, robustly: the lines make a
// few large ones, the noise all the others.
double Noise(const std::vector<double>& counts) {
  if (counts.size() < 3) return LeastNoise;
  std::vector<double> steps(counts.size() - 1);
  for (std::size_t i = 0; i + 1 < counts.size(); ++i) steps[i] = counts[i + 1] - counts[i];
  const double centre = Median(steps);
  for (double& step : steps) step = std::abs(step - centre);
  constexpr double MadToSigma = 1.4826;
  return std::max(LeastNoise, MadToSigma * Median(steps) / std::numbers::sqrt2);
}

bool NearSaturation(const std::vector<bool>& saturated, int peak) {
  const int n = static_cast<int>(saturated.size());
  for (int p = std::max(0, peak - SaturationReach); p <= std::min(n - 1, peak + SaturationReach);
       ++p) {
    if (saturated[p]) return true;
  }
  return false;
}

struct Peak {
  int pixel;
  double top;  // counts above the dark level
  LineProfile profile;
  bool fitted = false;
};

// Each peak's profile fitted to the pixels around it, less what its
// neighbours' profiles put there: a line a few pixels from another would
// otherwise lean towards it. A few rounds let the neighbours settle.
void FitProfiles(const std::vector<double>& x, const std::vector<double>& base,
                 std::vector<Peak>& peaks) {
  const int n = static_cast<int>(x.size());
  for (int round = 0; round < FitRounds; ++round) {
    for (std::size_t i = 0; i < peaks.size(); ++i) {
      const int first = std::max(0, peaks[i].pixel - FitReach);
      const int last = std::min(n - 1, peaks[i].pixel + FitReach);
      double counts[2 * FitReach + 1];
      for (int p = first; p <= last; ++p) {
        double own = x[p] - base[peaks[i].pixel];
        for (std::size_t j = 0; j < peaks.size(); ++j) {
          if (j != i && std::abs(peaks[j].pixel - peaks[i].pixel) <= NeighbourReach) {
            own -= peaks[j].profile.countsAt(p);
          }
        }
        counts[p - first] = own;
      }
      const std::optional<LineProfile> fit = FitLineProfile(
          std::span<const double>(counts, static_cast<std::size_t>(last - first + 1)), first,
          peaks[i].profile);
      peaks[i].fitted = fit.has_value();
      if (fit) peaks[i].profile = *fit;
    }
  }
}

void LeaveOutBlends(std::vector<FoundLine>& lines) {
  if (lines.size() < 3) return;
  std::vector<double> widths;
  for (const FoundLine& line : lines) widths.push_back(line.width);
  const double typical = Median(widths);
  std::erase_if(lines,
                [&](const FoundLine& line) { return line.width > BlendWidthFactor * typical; });
}

}  // namespace

std::vector<FoundLine> FindLines(const AveragedScan& scan) {
  const std::vector<double>& x = scan.counts;
  const int n = static_cast<int>(x.size());
  if (n < 3) return {};
  const std::vector<double> base = Baseline(x);
  const double threshold = LineThresholdInNoise * Noise(x);
  std::vector<Peak> peaks;
  for (int p = 1; p + 1 < n; ++p) {
    if (!(x[p] > x[p - 1] && x[p] >= x[p + 1])) continue;
    const double top = x[p] - base[p];
    if (top <= threshold) continue;
    if (NearSaturation(scan.saturated, p)) continue;
    const double left = x[p - 1] - base[p];
    const double right = x[p + 1] - base[p];
    if (left < NeighbourPart * top || right < NeighbourPart * top) continue;
    // A Gaussian through three points is a parabola through their
    // logarithms: its vertex is the centre, its curvature the width. The
    // fit of the profile starts from there.
    const double a = std::log(left);
    const double b = std::log(top);
    const double c = std::log(right);
    const double curvature = a - 2 * b + c;
    if (!(curvature < 0)) continue;
    peaks.push_back({p, top, {p + 0.5 * (a - c) / curvature, top, std::sqrt(-1 / curvature)}});
  }
  FitProfiles(x, base, peaks);
  std::vector<FoundLine> lines;
  for (const Peak& peak : peaks) {
    if (peak.fitted) lines.push_back({peak.profile.pixel, peak.top, peak.profile.width});
  }
  LeaveOutBlends(lines);
  return lines;
}

}  // namespace razezi
