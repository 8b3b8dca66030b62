#include "measurement/measurement_chain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace razezi {

std::string_view ModeCaption(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::Counts:
      return "Counts";
    case DisplayMode::DarkCorrected:
      return "Dark-corrected";
    case DisplayMode::Transmittance:
      return "Transmittance / reflectance %";
    case DisplayMode::Absorbance:
      return "Absorbance";
  }
  return "";
}

std::string_view ModeColumn(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::Counts:
      return "counts";
    case DisplayMode::DarkCorrected:
      return "dark_corrected";
    case DisplayMode::Transmittance:
      return "transmittance_percent";
    case DisplayMode::Absorbance:
      return "absorbance";
  }
  return "";
}

bool NeedsDark(DisplayMode mode) { return mode != DisplayMode::Counts; }

bool NeedsReference(DisplayMode mode) {
  return mode == DisplayMode::Transmittance || mode == DisplayMode::Absorbance;
}

namespace {

// Walks the boxcar along the detector: `enter` and `leave` are told each
// pixel as it comes into and goes out of the window, then `emit` is told the
// pixel the window is centred on and the window's width. The window is
// p-h..p+h with h = min(k, p, last - p), so both of its ends only move up.
template <typename Enter, typename Leave, typename Emit>
void SlideWindow(int k, Enter enter, Leave leave, Emit emit) {
  int lo = 0;
  int hi = 0;  // the window is lo..hi-1
  for (int p = 0; p < PixelCount; ++p) {
    const int h = std::min({k, p, PixelCount - 1 - p});
    for (; hi <= p + h; ++hi) enter(hi);
    for (; lo < p - h; ++lo) leave(lo);
    emit(p, hi - lo);
  }
}

// A running sum that carries the rounding error of each step along (Knuth's
// two-sum, without a branch), so that a window slid over two thousand pixels
// stays as exact as one summed afresh.
class CompensatedSum {
public:
  void add(double x) {
    const double t = sum_ + x;
    const double xPart = t - sum_;
    error_ += (sum_ - (t - xPart)) + (x - xPart);
    sum_ = t;
  }
  double value() const { return sum_ + error_; }

private:
  double sum_ = 0;
  double error_ = 0;
};

using Values = std::array<double, PixelCount>;

// log10(x) = ln(x) * log10(e): the natural logarithm is the one the C library
// computes fastest, and the product is within a unit in the last place.
constexpr double Log10OfE = 0.43429448190325182765;

// Smooths one to three arrays in one pass: their running sums do not wait on
// each other, so the processor adds them side by side.
template <std::size_t Count>
void SmoothTogether(const std::array<const Values*, Count>& in, int k,
                    const std::array<Values*, Count>& out) {
  if (k < 0 || k > MaxSmoothing) throw std::invalid_argument("a boxcar half-width out of range");
  if (k == 0) {
    for (std::size_t j = 0; j < Count; ++j) *out[j] = *in[j];
    return;
  }
  // A value that is no number (a driver that lost a pixel's count) is kept
  // out of the running sum, which would never lose it again, and counted
  // instead: only the windows that read it have no mean.
  std::array<CompensatedSum, Count> sums;
  std::array<int, Count> lost{};
  const auto slide = [&](std::size_t j, double x, int sign) {
    if (std::isfinite(x)) {
      sums[j].add(sign * x);
    } else {
      lost[j] += sign;
    }
  };
  SlideWindow(
      k,
      [&](int i) {
        for (std::size_t j = 0; j < Count; ++j) slide(j, (*in[j])[i], 1);
      },
      [&](int i) {
        for (std::size_t j = 0; j < Count; ++j) slide(j, (*in[j])[i], -1);
      },
      [&](int p, int width) {
        for (std::size_t j = 0; j < Count; ++j) {
          (*out[j])[p] =
              lost[j] > 0 ? std::numeric_limits<double>::quiet_NaN() : sums[j].value() / width;
        }
      });
}

}  // namespace

void Smooth(const Values& in, int k, Values& out) { SmoothTogether<1>({&in}, k, {&out}); }

void Process(DisplayMode mode, const AveragedSpectrum& sample, const AveragedSpectrum* dark,
             const AveragedSpectrum* reference, int smoothing, ChainScratch& scratch,
             ProcessedSpectrum& out) {
  const bool withDark = NeedsDark(mode);
  const bool withReference = NeedsReference(mode);
  if ((withDark && dark == nullptr) || (withReference && reference == nullptr)) {
    throw std::invalid_argument("a mode processed without what it needs");
  }
  if (withReference) {
    SmoothTogether<3>({&sample.mean, &dark->mean, &reference->mean}, smoothing,
                      {&scratch.sample, &scratch.dark, &scratch.reference});
  } else if (withDark) {
    SmoothTogether<2>({&sample.mean, &dark->mean}, smoothing, {&scratch.sample, &scratch.dark});
  } else {
    SmoothTogether<1>({&sample.mean}, smoothing, {&scratch.sample});
  }

  // A smoothed pixel holds a share of every pixel its window reads, so one
  // saturated pixel among them spoils it.
  const auto saturatedAt = [&](int i) {
    return sample.saturated(i) || (withDark && dark->saturated(i)) ||
           (withReference && reference->saturated(i));
  };
  int saturatedInWindow = 0;
  SlideWindow(
      smoothing, [&](int i) { saturatedInWindow += saturatedAt(i) ? 1 : 0; },
      [&](int i) { saturatedInWindow -= saturatedAt(i) ? 1 : 0; },
      [&](int p, int) {
        out.flag[p] = saturatedInWindow > 0 ? PixelFlag::Saturated : PixelFlag::None;
      });

  out.mode = mode;
  for (int p = 0; p < PixelCount; ++p) {
    double& value = out.value[p];
    value = 0;
    if (out.flag[p] == PixelFlag::Saturated) continue;
    if (mode == DisplayMode::Counts) {
      value = scratch.sample[p];
      continue;
    }
    const double signal = scratch.sample[p] - scratch.dark[p];
    if (mode == DisplayMode::DarkCorrected) {
      // Below the dark is noise around it, still a measurement.
      value = signal;
      continue;
    }
    const double blank = scratch.reference[p] - scratch.dark[p];
    if (!(blank > 0)) {
      out.flag[p] = PixelFlag::ReferenceAtDark;
    } else if (!(signal > 0)) {
      out.flag[p] = PixelFlag::SampleAtDark;
      // A transmittance of 0 or below is still what was measured; only its
      // logarithm does not exist.
      if (mode == DisplayMode::Transmittance) value = 100 * signal / blank;
    } else {
      value = mode == DisplayMode::Transmittance ? 100 * signal / blank
                                                 : -std::log(signal / blank) * Log10OfE;
    }
  }
}

FlagCounts CountFlags(const ProcessedSpectrum& spectrum) {
  FlagCounts counts;
  for (const PixelFlag flag : spectrum.flag) {
    counts.saturated += flag == PixelFlag::Saturated ? 1 : 0;
    counts.referenceAtDark += flag == PixelFlag::ReferenceAtDark ? 1 : 0;
    counts.sampleAtDark += flag == PixelFlag::SampleAtDark ? 1 : 0;
  }
  return counts;
}

}  // namespace razezi
