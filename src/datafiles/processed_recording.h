#pragma once

#include <string>
#include <string_view>

#include "calibration/calibration_store.h"
#include "datafiles/episodic_converter.h"
#include "datafiles/episodic_csv.h"
#include "datafiles/record_reader.h"
#include "datafiles/series_description.h"
#include "measurement/averaged_spectrum.h"
#include "measurement/measurement_chain.h"
#include "measurement/stored_spectrum.h"

// A recording through the measurement chain: each record a single scan of
// the sample, or the mean of the data records a dark or reference. The
// header record holds the first scan from pixel 9 on (its first pixels hold
// the series' fields): a sample's first time point, but no data record.
namespace razezi::episodic {

// Whether the file at `path` begins as a recording does, with the fixed
// values of a header record (0, 0 and 1 in slots 0, 2 and 3). A spectrum
// file begins with "#", which no recording does. False also for a file
// shorter than those slots or one that cannot be opened: whoever reads it
// next says why.
bool BeginsAsRecording(const std::string& path);

// The instrument of a recording whose description is absent or ignored.
// Such a recording counts as taken at DefaultScanTimeMs on it, and a dark or
// reference serves it only when it says the same.
inline constexpr std::string_view UnknownInstrument = "an unknown instrument";

// What the recording of `header` was taken under, as a dark or reference is
// matched against it: the scan time and instrument of its description (a
// replay of a recording is the virtual instrument, as a spectrum taken
// through it says), the coefficients of its header record.
SpectrumSettings RecordingSettings(const Scan& header, const DescriptionReading& description);

// The mean of the data records of `selection`, each pixel's highest count
// kept for its saturation, however many there are. Raises Failure when the
// selection holds none.
const AveragedSpectrum& AverageRecords(const RecordReader& records, const Selection& selection,
                                       SpectrumAverager& averager);

// What each data record is processed against.
struct RecordProcessing {
  DisplayMode mode = DisplayMode::Absorbance;
  const AveragedSpectrum* dark = nullptr;
  const AveragedSpectrum* reference = nullptr;  // null where the mode needs none
  int smoothing = 0;
};

// The flags table written beside the table of values `out`.
std::string FlagsTablePath(const std::string& out);

// Writes the records of `selection` processed to `out` as the table of
// `razezi-ep convert --csv` (the same header row of times `times`, a line
// per pixel, a column per record, an empty cell where a value is flagged),
// and the flags to `out` + ".flags.csv" in the same layout, a cell naming
// the flag in its value's place, empty where a value stands: both from one
// reading of the file. The header record's column, when selected, has
// pixels 1 to 8 flagged not_recorded. Raises Failure naming the file that
// could not be written; what was written of either is then removed: both
// tables are there whole, or neither is.
void WriteProcessedTables(const RecordReader& records, const Selection& selection,
                          const Calibration& cal, const CsvTimes& times,
                          const RecordProcessing& processing, const std::string& out,
                          const ConverterOptions& converter);

}  // namespace razezi::episodic
