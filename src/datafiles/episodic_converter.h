#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "calibration/calibration_store.h"
#include "datafiles/record_reader.h"
#include "platform/output_file.h"
#include "platform/progress.h"

// Turning an episodic record file into a table with one line per pixel and
// one column per episode taken over. The table is the transpose of the file,
// so a line needs a value from every record: the converter holds the values
// of as many pixels of every record as its memory budget allows, turned
// around into lines as they are read, reads the file once for each such
// block of pixels, and formats the lines on every core while the calling
// thread writes the finished ones in order.
namespace razezi::episodic {

// The records a conversion takes over: those from the skip count on, at most
// the episode count of them, among the whole records of the file. Every line
// holds `count` values.
struct Selection {
  std::uint64_t first = 0;  // the record of the first column
  std::uint64_t count = 0;  // the columns
  // The lines start with their wavelength: the record whose index equals
  // the skip count is among those taken over. A negative skip count takes
  // over records from the first on, but none has its index.
  bool wavelengths = false;

  friend bool operator==(const Selection&, const Selection&) = default;
};

Selection SelectRecords(std::uint64_t records, std::int32_t skip, std::int32_t episodeCount);

// Writes the values of lines for one thread: a writer may remember what it
// wrote lately, so every thread that formats has one of its own.
class ValueWriter {
public:
  virtual ~ValueWriter() = default;
  // Writes `count` values of the line of `pixel`, the first of them in
  // `column` of the table, counted from 0. Returns the end of what it wrote.
  virtual char* writeValues(char* out, int pixel, std::uint64_t column, const float* values,
                            std::size_t count) = 0;
};

// How the lines of a table are written. The converter calls these from
// several threads at once.
class TableLayout {
public:
  virtual ~TableLayout() = default;
  // The most characters each of the writers below can write.
  virtual std::size_t lineStartCapacity() const = 0;
  virtual std::size_t valueCapacity() const = 0;  // per value, by a ValueWriter
  virtual std::size_t lineEndCapacity() const = 0;

  // Each returns the end of what it wrote.
  virtual char* writeLineStart(char* out, int pixel) const = 0;
  virtual char* writeLineEnd(char* out, int pixel) const = 0;
  // A writer of values for one thread; it lives no longer than the layout.
  virtual std::unique_ptr<ValueWriter> valueWriter() const = 0;
};

// The text table of Convert EP: the wavelength of the line's pixel as
// WavelengthText when `wavelengths`, ScientificText of every value, then a
// blank and CR LF.
class EpisodicTextLayout final : public TableLayout {
public:
  EpisodicTextLayout(const Calibration& cal, bool wavelengths, char decimalSeparator);

  std::size_t lineStartCapacity() const override { return widestStart_; }
  std::size_t valueCapacity() const override;
  std::size_t lineEndCapacity() const override { return 3; }
  char* writeLineStart(char* out, int pixel) const override;
  char* writeLineEnd(char* out, int pixel) const override;
  std::unique_ptr<ValueWriter> valueWriter() const override;

private:
  std::string starts_;                // the wavelength texts back to back
  std::vector<std::size_t> offsets_;  // where each pixel's text begins, and the end
  std::size_t widestStart_ = 0;
  char decimalSeparator_;
};

// Where the converter's text goes, in order.
class TextSink {
public:
  virtual ~TextSink() = default;
  virtual void write(const char* data, std::size_t size) = 0;
};

class FileSink final : public TextSink {
public:
  explicit FileSink(OutputFile& file) : file_(file) {}
  void write(const char* data, std::size_t size) override { file_.writeAll(data, size); }

private:
  OutputFile& file_;
};

// A recording of up to about 20,900 episodes (35 minutes at ten scans a
// second) is converted with one reading of its file, a longer one with one
// reading for each block of pixels that fits; whatever the size, the window
// with its toolkit stays below 256 MiB.
inline constexpr std::size_t DefaultMemoryBudget = std::size_t{184} << 20;

// Turns each record read into the values its columns show, before the
// records are turned around: a table of what is computed from a whole
// record, such as a processed spectrum, goes through the same converter.
class RecordTransform {
public:
  virtual ~RecordTransform() = default;
  // Rewrites the PixelCount singles of the record at `index` in the file
  // (0 the header record) in place.
  virtual void apply(float* record, std::uint64_t index) = 0;
};

// Makes a transform for each thread of a conversion, which may keep its
// working arrays.
class RecordTransforms {
public:
  virtual ~RecordTransforms() = default;
  virtual std::unique_ptr<RecordTransform> transform() const = 0;
};

struct ConverterOptions {
  // The bytes of every buffer the conversion holds at once: records read,
  // values held for the block of pixels, text formatted. Far below a record
  // it still works, only slowly.
  std::size_t memoryBudget = DefaultMemoryBudget;
  // Threads of the conversion, the calling one among them; 0 for one per
  // core. The calling thread writes, and reads and formats whenever the
  // next text is not ready; the others read and format.
  unsigned threads = 0;
  // Applied to every record read, when given; it lives through the
  // conversion.
  const RecordTransforms* transforms = nullptr;
};

// Writes the table of `selection` to `out`, line 0 to line PixelCount - 1:
// the same bytes as reading the file once per line. Lines reach `out` in
// order, so after a failure it holds the start of the table. Raises the
// failures of reading and of `out`. `progress` hears of each piece written.
void ConvertRecords(const RecordReader& records, const Selection& selection,
                    const TableLayout& layout, TextSink& out, const ConverterOptions& options = {},
                    ProgressReporter* progress = nullptr);

// One of several tables written from the same values.
struct TableOutput {
  const TableLayout* layout = nullptr;
  TextSink* out = nullptr;
};

// Writes several tables of the same lines and columns, each in its layout
// to its sink, from one reading of the file: the values a transform makes
// once serve them all. The tables' texts go out side by side, batch by
// batch, each sink's in order.
void ConvertRecords(const RecordReader& records, const Selection& selection,
                    std::span<const TableOutput> tables, const ConverterOptions& options = {},
                    ProgressReporter* progress = nullptr);

}  // namespace razezi::episodic
