#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "driver/scan.h"
#include "measurement/measurement_chain.h"
#include "measurement/stored_spectrum.h"

namespace razezi {

// The wavelength of each pixel as the calibration computes it, in single
// precision: every file writes its shortest text, so that the same pixel has
// the same wavelength text in every file of ours.
using WavelengthTable = std::array<float, PixelCount>;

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
  const WavelengthTable* wavelengthsNm = nullptr;
};

// The CSV: `# key: value` header lines (program_version, then the sample's
// taken_utc, scan_time_ms, averaged_scans, c1 to c3 and instrument, then
// smoothing and mode, then the same settings of the dark and the reference
// with "dark_" and "reference_" before their keys), a row of column names
// (pixel,wavelength_nm,counts,max_counts[,dark,reference][,<mode>],flag),
// then a row per pixel. A flagged value is an empty field and `flag` names
// why. Counts, dark and reference are the unsmoothed means, empty where that
// spectrum's own pixel reached full scale (such a mean is no measurement);
// max_counts always stands, and shows the clip ("inf" for a pixel whose
// value the driver lost). In Counts mode the counts column is the mode's
// value, unless smoothing makes a column "smoothed_counts" of its own. Every
// number is the shortest text that reads back to the same value, the
// wavelength that of the single it is computed as; pandas reads each to the
// bit only with read_csv(..., float_precision='round_trip'), which the user
// guide's examples use.
std::string SpectrumCsv(const SpectrumExport& spectrum);
// JCAMP-DX 4.24, ##XYPOINTS=(XY..XY) on the detector's own wavelengths in
// ascending order, the flagged pixels left out (Failure when that leaves
// none), the header's keys as ##$ labels; a transmittance is written in
// percent with ##YFACTOR=0.01.
std::string SpectrumJcamp(const SpectrumExport& spectrum);

// A spectrum file as `razezi-ep process` reads it back: the counts (mean and
// max_counts) with the settings of its header. Raises Failure naming the
// line of a file that is not one of ours. A saturated pixel, whose mean the
// file leaves out, gets its max_counts for a mean: the chain never uses it.
StoredSpectrum ReadSpectrumCsv(std::string_view text);

// The wavelength of each pixel in nanometres under the calibration c1 to
// c3, as the window's readout and the kinetics tables compute it.
WavelengthTable WavelengthsNm(const std::array<float, 3>& coefficients);

// Why WriteSpectrumFile would refuse `path` ("<path>: a spectrum file is
// .csv or .jdx"), or nothing when its extension is ".csv" or ".jdx" in any
// case: a dialog can ask again before anything is written.
std::optional<std::string> SpectrumFileNameRefusal(const std::string& path);

// Writes `spectrum` to `path` as CSV or JCAMP-DX by its extension (".csv",
// ".jdx"), replacing the file atomically. Raises Failure for another
// extension (SpectrumFileNameRefusal's text) and IoError when the file
// cannot be written.
void WriteSpectrumFile(const std::string& path, const SpectrumExport& spectrum);

}  // namespace razezi
