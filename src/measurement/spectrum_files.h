#pragma once

#include <array>
#include <string>
#include <string_view>

#include "driver/scan.h"
#include "measurement/measurement_chain.h"
#include "measurement/stored_spectrum.h"

namespace razezi {

// One spectrum with everything it was made from, as Export Spectrum,
// `razezi-ep snapshot` and `razezi-ep process` write it.
struct SpectrumExport {
  std::string_view programVersion;
  SpectrumSettings sample;  // the sample's settings; takenUtc is its time
  const AveragedSpectrum* counts = nullptr;
  const StoredSpectrum* dark = nullptr;       // written where present
  const StoredSpectrum* reference = nullptr;  // written where present
  int smoothing = 0;
  const ProcessedSpectrum* processed = nullptr;  // its mode names the value column
  const std::array<double, PixelCount>* wavelengthsNm = nullptr;
};

// The CSV: `# key: value` header lines, a row of column names
// (pixel,wavelength_nm,counts,max_counts[,dark,reference][,<mode>],flag),
// then a row per pixel. A flagged value is an empty field and `flag` names
// why. Every number is the shortest text that reads back to the same value.
std::string SpectrumCsv(const SpectrumExport& spectrum);
// JCAMP-DX 4.24, ##XYPOINTS=(XY..XY) on the detector's own wavelengths, the
// flagged pixels left out.
std::string SpectrumJcamp(const SpectrumExport& spectrum);

// A spectrum file as `razezi-ep process` reads it back: the counts (mean and
// max_counts) with the settings of its header. Raises Failure naming the
// line of a file that is not one of ours.
StoredSpectrum ReadSpectrumCsv(std::string_view text);

// Writes `spectrum` to `path` as CSV or JCAMP-DX by its extension (".csv",
// ".jdx"), replacing the file atomically. Raises Failure for another
// extension and IoError when the file cannot be written.
void WriteSpectrumFile(const std::string& path, const SpectrumExport& spectrum);

}  // namespace razezi
