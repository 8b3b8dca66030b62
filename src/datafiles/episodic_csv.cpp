/*
 * Writes episodic tables as CSV. Each line starts with the pixel index and its wavelength, then
 * has one cell per episode, holding either the count, the processed value (blank when NaN) or the
 * flag name. Flags travel through the converter's float cells as quiet NaNs that carry the flag in
 * their low byte. CsvTableLayout formats every line start once, and each thread gets a CsvValues
 * writer that keeps no state. WriteCsvHeader builds the header row separately, with one time for
 * each selected record.
 */
#include "datafiles/episodic_csv.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "datafiles/episodic_format.h"
#include "datafiles/series_description.h"
#include "platform/failure.h"

namespace razezi::episodic {
namespace {

// "-1.17549435e-38": the longest shortest form of a single.
constexpr std::size_t SingleCapacity = 16;

// Writes the shortest text that reads back as the same single; SingleCapacity bounds it, so
// valueCapacity can size the buffers.
char* PutSingle(char* out, float value) {
  return std::to_chars(out, out + SingleCapacity, value).ptr;
}

// A quiet NaN, whatever its payload: no arithmetic touches it on the way.
constexpr std::uint32_t QuietNaN = 0x7fc00000;

}  // namespace

// Puts the flag into the payload of a quiet NaN, so the cell stays a float all through the
// converter; CellFlag reads back only the low eight bits.
float FlaggedCell(PixelFlag flag) {
  return std::bit_cast<float>(QuietNaN | static_cast<std::uint32_t>(flag));
}

PixelFlag CellFlag(float cell) {
  // A number is an ordinary value; any NaN yields whatever its low byte holds as the flag.
  if (!std::isnan(cell)) return PixelFlag::None;
  return static_cast<PixelFlag>(std::bit_cast<std::uint32_t>(cell) & 0xff);
}

CsvTableLayout::CsvTableLayout(const Calibration& cal, const Selection& selection, CsvCells cells)
    : headerTakenOver_(selection.first == 0 && selection.count > 0), cells_(cells) {
  offsets_.reserve(PixelCount + 1);
  // Each start is "pixel,wavelength". The extra final offset lets pixel p's text span offsets_[p]
  // to offsets_[p+1], so writeLineStart is a plain copy.
  for (int pixel = 0; pixel < PixelCount; ++pixel) {
    offsets_.push_back(starts_.size());
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, pixel).ptr;
    *end++ = ',';
    end = PutSingle(end, Wavelength(cal, pixel, 1));
    starts_.append(text, end);
    widestStart_ = std::max(widestStart_, static_cast<std::size_t>(end - text));
  }
  offsets_.push_back(starts_.size());
}

std::size_t CsvTableLayout::valueCapacity() const {
  // A cell is a comma plus its text: at most 17 characters for a single, or one more than the
  // longest of the four flag names.
  if (cells_ != CsvCells::Flags) return 1 + SingleCapacity;
  std::size_t longest = 0;
  for (const PixelFlag flag : {PixelFlag::Saturated, PixelFlag::ReferenceAtDark,
                               PixelFlag::SampleAtDark, PixelFlag::NotRecorded}) {
    longest = std::max(longest, FlagName(flag).size());
  }
  return 1 + longest;
}

char* CsvTableLayout::writeLineStart(char* out, int pixel) const {
  const auto at = static_cast<std::size_t>(pixel);
  const std::size_t size = offsets_[at + 1] - offsets_[at];
  std::memcpy(out, starts_.data() + offsets_[at], size);
  return out + size;
}

namespace {

char* PutFlag(char* out, float cell) {
  const std::string_view name = FlagName(CellFlag(cell));
  std::memcpy(out, name.data(), name.size());
  return out + name.size();
}

// Keeps nothing between its calls.
class CsvValues final : public ValueWriter {
public:
  CsvValues(bool headerTakenOver, CsvCells cells)
      : headerTakenOver_(headerTakenOver), cells_(cells) {}

  char* writeValues(char* out, int pixel, std::uint64_t column, const float* values,
                    std::size_t count) override {
    std::size_t i = 0;
    // The time slot's line holds only empty cells, so a count of 3 gives ",,,"; its times go in
    // the header row instead.
    if (pixel == TimeSlot) {
      i = count;
    } else if (headerTakenOver_ && cells_ == CsvCells::Counts && column == 0 &&
               pixel < FirstScanSlot && count > 0) {
      // A processed header record carries its flag in those cells.
      i = 1;
    }
    // Skipped cells still write their comma, so the columns stay aligned.
    for (std::size_t empty = 0; empty < i; ++empty) *out++ = ',';
    for (; i < count; ++i) {
      *out++ = ',';
      switch (cells_) {
        case CsvCells::Counts:
          out = PutSingle(out, values[i]);
          break;
        case CsvCells::Processed:
          if (!std::isnan(values[i])) out = PutSingle(out, values[i]);
          break;
        case CsvCells::Flags:
          out = PutFlag(out, values[i]);
          break;
      }
    }
    return out;
  }

private:
  bool headerTakenOver_;
  CsvCells cells_;
};

}  // namespace

std::unique_ptr<ValueWriter> CsvTableLayout::valueWriter() const {
  return std::make_unique<CsvValues>(headerTakenOver_, cells_);
}

char* CsvTableLayout::writeLineEnd(char* out, int /*pixel*/) const {
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

void WriteCsvHeader(const RecordReader& records, const Selection& selection, const CsvTimes& times,
                    TextSink& out) {
  constexpr std::uint64_t RecordsPerRead = 256;
  constexpr std::size_t SecondsCapacity = 32;
  std::string row = "pixel,wavelength_nm";
  ElapsedTime elapsed(times.delayMs);
  // Reading starts at record 0 rather than selection.first, because elapsed.next sees every stamp
  // in order and a later record's time depends on the ones before it.
  const std::uint64_t end = selection.first + selection.count;
  const auto bytes = std::make_unique_for_overwrite<std::byte[]>(RecordsPerRead * RecordBytes);
  for (std::uint64_t done = 0; done < end;) {
    const std::uint64_t count = std::min(RecordsPerRead, end - done);
    records.read(done, count, bytes.get());
    for (std::uint64_t r = 0; r < count; ++r) {
      Scan record;
      DecodeRecord(bytes.get() + r * RecordBytes, record);
      const std::optional<double> ms = elapsed.next(record[TimeSlot]);
      if (done + r < selection.first) continue;
      if (times.startUtcMs) {
        // With a UTC start, every selected record needs an elapsed time; otherwise a Failure
        // naming the record is raised.
        if (!ms) {
          throw Failure("record " + std::to_string(done + r) + " has no time stamp: no UTC time");
        }
        row += ',' + UtcText(*times.startUtcMs + std::llround(*ms));
        continue;
      }
      char text[SecondsCapacity];
      text[0] = ',';
      // A stamp that is no time of day is given as it stands.
      const double seconds = ms.value_or(static_cast<double>(record[TimeSlot])) / 1000.0;
      row.append(text, std::to_chars(text + 1, text + sizeof text, seconds).ptr);
    }
    done += count;
    // The row goes out whenever it passes 1 MiB, so a long selection never holds its whole header
    // in memory; the CR LF ends the last part.
    if (row.size() > (std::size_t{1} << 20)) {
      out.write(row.data(), row.size());
      row.clear();
    }
  }
  row += "\r\n";
  out.write(row.data(), row.size());
}

}  // namespace razezi::episodic
