#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "driver/scan.h"
#include "measurement/averaged_spectrum.h"
#include "measurement/pixel_flag.h"

// The measurement chain, in the order the user guide documents: average N
// scans (sample, dark and reference alike), flag saturation, smooth each of
// S, D and R with the same boxcar, then form the mode's value from them.
namespace razezi {

enum class DisplayMode : std::uint8_t { Counts, DarkCorrected, Transmittance, Absorbance };

inline constexpr int MaxSmoothing = 50;  // the boxcar's half-width k

// "Counts", "Dark-corrected", "Transmittance / reflectance %", "Absorbance".
std::string_view ModeCaption(DisplayMode mode);
// The file's column of the mode's value: "counts" (no extra column),
// "dark_corrected", "transmittance_percent", "absorbance".
std::string_view ModeColumn(DisplayMode mode);
// What the mode needs: a dark from Dark-corrected on, a reference from
// Transmittance on.
bool NeedsDark(DisplayMode mode);
bool NeedsReference(DisplayMode mode);

// One value per pixel, or the flag that says why it has none (its value is
// then 0 and is never shown or written, except a transmittance flagged
// sample_at_dark, which is reported as the number it is).
struct ProcessedSpectrum {
  DisplayMode mode = DisplayMode::Counts;
  std::array<double, PixelCount> value{};
  std::array<PixelFlag, PixelCount> flag{};
};

// The chain's working arrays, kept by the caller so that processing takes
// nothing from the heap.
struct ChainScratch {
  std::array<double, PixelCount> sample{}, dark{}, reference{};
};

// Boxcar mean of half-width k (0 to MaxSmoothing): each pixel becomes the
// mean of pixels p-k..p+k, the window shrinking symmetrically at the ends of
// the detector so that it stays centred (pixel 0 keeps its own value, pixel 1
// is the mean of 0..2). A pixel whose window reads a value that is no number
// gets NaN, its neighbours beyond the window their mean as usual. `out` is
// another array than `in`; k = 0 copies.
void Smooth(const std::array<double, PixelCount>& in, int k, std::array<double, PixelCount>& out);

// Processes `sample` in `mode`, smoothing the sample, the dark and the
// reference alike with half-width `smoothing` before any difference or ratio.
// `dark` and `reference` may be null where the mode does not need them
// (std::invalid_argument otherwise). One flag per pixel, the first that holds:
//   1. Saturated: a pixel its smoothing window reads is saturated in the
//      sample, or in the dark or reference the mode uses;
//   2. ReferenceAtDark (transmittance, absorbance): R - D <= 0;
//   3. SampleAtDark (transmittance, absorbance): S - D <= 0.
// Counts and Dark-corrected carry no flag but the first: S - D below 0 is
// noise around the dark, a number like any other.
void Process(DisplayMode mode, const AveragedSpectrum& sample, const AveragedSpectrum* dark,
             const AveragedSpectrum* reference, int smoothing, ChainScratch& scratch,
             ProcessedSpectrum& out);

// How many pixels carry each flag.
struct FlagCounts {
  int saturated = 0, referenceAtDark = 0, sampleAtDark = 0;
};
FlagCounts CountFlags(const ProcessedSpectrum& spectrum);

}  // namespace razezi
