#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "measurement/averaged_spectrum.h"

namespace razezi {

// What a spectrum was taken under. A dark or reference is only valid for
// samples taken at its own scan time on its own instrument; N may differ,
// since averaging changes the noise, not the expected counts.
struct SpectrumSettings {
  int scanTimeMs = 100;
  int scans = 1;                        // N
  std::array<float, 3> coefficients{};  // c1 to c3 of the wavelength calibration
  std::string instrument;               // "virtual", or the driver library's full path
  std::string takenUtc;                 // ISO 8601 with milliseconds, "2026-12-17T19:28:32.123Z"
};

// A dark or reference: stored unsmoothed, with its settings.
struct StoredSpectrum {
  AveragedSpectrum counts;
  SpectrumSettings settings;
};

enum class StoredRole { Dark, Reference };
std::string_view RoleName(StoredRole role);  // "dark", "reference"

// Nothing when a `role` taken under `stored` may serve a sample taken under
// `sample`; otherwise why not, naming both: "The dark was taken at 100 ms,
// the sample at 50 ms: take a new dark".
std::optional<std::string> StaleReason(StoredRole role, const SpectrumSettings& stored,
                                       const SpectrumSettings& sample);

// Nothing when the dark and the reference, each when given, may serve a
// sample taken under `sample`; otherwise why not, naming every part that no
// longer serves in one sentence: "The dark and reference were taken at
// 100 ms, the sample at 400 ms: take a new dark and reference". The window
// and razezi-ep word a refusal alike through it.
std::optional<std::string> StaleReason(const SpectrumSettings* dark,
                                       const SpectrumSettings* reference,
                                       const SpectrumSettings& sample);

}  // namespace razezi
