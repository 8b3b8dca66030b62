#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calibration_store.h"
#include "datafiles/episodic_converter.h"
#include "datafiles/record_reader.h"
#include "measurement/pixel_flag.h"

// The converter's table as comma-separated values (RFC 4180) for programs
// that read data: "." as the decimal point whatever the locale, every value
// with the fewest digits that read back as the same single, lines ended by
// CR LF. A header row names the columns: "pixel", "wavelength_nm", then the
// time of each record taken over. Cells that hold no
// measurement stay empty: the time stamps of pixel 0's line (they are in the
// header row) and, in the header record's column, its fields in pixels 1 to
// 8 (count, delay, date-time, coefficients), which a processed table has
// flagged PixelFlag::NotRecorded.
namespace razezi::episodic {

// What the cells of a table hold.
enum class CsvCells {
  Counts,     // the records' values as they stand
  Processed,  // values computed from them, or a flag in a value's place: an empty cell
  Flags,      // the same cells as Processed, the flags named, the values' cells empty
};

// A flag in the place of a value: a NaN that carries it, which the
// converter moves bit for bit.
float FlaggedCell(PixelFlag flag);
// The flag a cell carries: PixelFlag::None for a value.
PixelFlag CellFlag(float cell);

class CsvTableLayout final : public TableLayout {
public:
  CsvTableLayout(const Calibration& cal, const Selection& selection,
                 CsvCells cells = CsvCells::Counts);

  std::size_t lineStartCapacity() const override { return widestStart_; }
  std::size_t valueCapacity() const override;
  std::size_t lineEndCapacity() const override { return 2; }
  char* writeLineStart(char* out, int pixel) const override;
  char* writeLineEnd(char* out, int pixel) const override;
  std::unique_ptr<ValueWriter> valueWriter() const override;

private:
  std::string starts_;  // "<pixel>,<wavelength>" of every pixel, back to back
  std::vector<std::size_t> offsets_;
  std::size_t widestStart_ = 0;
  bool headerTakenOver_;  // column 0 is the header record
  CsvCells cells_;
};

// How the header row gives each record's time: in seconds since the header
// record, or, given the series' start in UTC, as ISO 8601 UTC times. Either
// way the days the time stamps lose at midnight are counted (ElapsedTime).
struct CsvTimes {
  std::uint32_t delayMs = 0;
  std::optional<std::int64_t> startUtcMs;  // since 1970
};

// Writes the header row of the table of `selection`, reading the records'
// time stamps from the file, from the header record on. Raises Failure for
// an ISO time of a record whose time stamp is no time of day.
void WriteCsvHeader(const RecordReader& records, const Selection& selection, const CsvTimes& times,
                    TextSink& out);

}  // namespace razezi::episodic
