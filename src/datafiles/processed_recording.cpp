#include "datafiles/processed_recording.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "calibration/scan_time_setting.h"
#include "datafiles/episodic_format.h"
#include "platform/failure.h"
#include "platform/output_file.h"
#include "platform/system_file.h"
#include "platform/utf8_path.h"

namespace razezi::episodic {

bool BeginsAsRecording(const std::string& path) {
  constexpr int Slots = OneSlot + 1;
  float slots[Slots];
  try {
    const SystemFile file = SystemFile::OpenForReading(path);
    if (file.length() < sizeof slots) return false;
    file.readAt(0, slots, sizeof slots);
  } catch (const IoError&) {
    return false;
  }
  SinglesFromFileOrder(slots, Slots);
  return slots[TimeSlot] == 0 && slots[ZeroSlot] == 0 && slots[OneSlot] == 1;
}

SpectrumSettings RecordingSettings(const Scan& header, const DescriptionReading& description) {
  SpectrumSettings settings;
  settings.coefficients = {header[C1Slot], header[C2Slot], header[C3Slot]};
  settings.scanTimeMs = DefaultScanTimeMs;
  settings.instrument = UnknownInstrument;
  if (description.state != DescriptionReading::State::Read) return settings;
  const SeriesDescription& described = description.description;
  settings.scanTimeMs = described.scanTimeMs;
  settings.takenUtc = UtcText(described.startUtcMs);
  switch (described.instrument.kind) {
    case SeriesInstrument::Kind::Virtual:
    case SeriesInstrument::Kind::Replay:
      settings.instrument = "virtual";
      break;
    case SeriesInstrument::Kind::Driver:
      // A driver that is no library the program could name is described
      // without a path: nothing to match a dark's instrument against.
      if (!described.instrument.file.empty()) settings.instrument = described.instrument.file;
      break;
  }
  return settings;
}

void ScanOfDataRecord(float* record) { record[TimeSlot] = record[1]; }

const AveragedSpectrum& AverageRecords(const RecordReader& records, const Selection& selection,
                                       SpectrumAverager& averager) {
  if (selection.count == 0) throw Failure("a recording without a data record: nothing to average");
  constexpr std::uint64_t RecordsPerRead = 64;
  const auto bytes = std::make_unique_for_overwrite<std::byte[]>(RecordsPerRead * RecordBytes);
  const auto scan = std::make_unique<Scan>();
  averager.restart(EveryScan);
  for (std::uint64_t done = 0; done < selection.count;) {
    const std::uint64_t count = std::min(RecordsPerRead, selection.count - done);
    records.read(selection.first + done, count, bytes.get());
    for (std::uint64_t r = 0; r < count; ++r) {
      DecodeRecord(bytes.get() + r * RecordBytes, *scan);
      ScanOfDataRecord(scan->data());
      averager.add(*scan);
    }
    done += count;
  }
  return averager.result();
}

namespace {

// One thread's working arrays: the chain takes nothing from the heap.
class ProcessedRecord final : public RecordTransform {
public:
  ProcessedRecord(const RecordProcessing& processing, CsvCells cells)
      : processing_(processing), cells_(cells) {}

  void apply(float* record) override {
    ScanOfDataRecord(record);
    std::memcpy(scan_.data(), record, sizeof(Scan));
    averager_.restart(1);
    averager_.add(scan_);
    Process(processing_.mode, averager_.result(), processing_.dark, processing_.reference,
            processing_.smoothing, scratch_, processed_);
    for (int p = 0; p < PixelCount; ++p) {
      const auto at = static_cast<std::size_t>(p);
      if (cells_ == CsvCells::Flags) {
        record[p] = static_cast<float>(processed_.flag[at]);
      } else {
        record[p] = HasValue(processed_, p) ? static_cast<float>(processed_.value[at])
                                            : std::numeric_limits<float>::quiet_NaN();
      }
    }
  }

private:
  const RecordProcessing& processing_;
  CsvCells cells_;
  Scan scan_{};
  SpectrumAverager averager_;
  ChainScratch scratch_;
  ProcessedSpectrum processed_;
};

// Writes one table; raises Failure naming it. `created` learns of the file
// once it is made.
void WriteTable(const RecordReader& records, const Selection& selection, const Calibration& cal,
                const CsvTimes& times, const ProcessedRecords& processed, CsvCells cells,
                const std::string& path, ConverterOptions converter,
                std::vector<std::string>& created) {
  converter.transforms = &processed;
  try {
    OutputFile out = OutputFile::Create(path);
    created.push_back(path);
    FileSink sink(out);
    WriteCsvHeader(records, selection, times, sink);
    ConvertRecords(records, selection, CsvTableLayout(cal, selection, cells), sink, converter);
    out.close();
  } catch (const IoError& failure) {
    throw Failure(path + ": " + failure.what());
  }
}

}  // namespace

std::unique_ptr<RecordTransform> ProcessedRecords::transform() const {
  return std::make_unique<ProcessedRecord>(processing_, cells_);
}

std::string FlagsTablePath(const std::string& out) { return out + ".flags.csv"; }

void WriteProcessedTables(const RecordReader& records, const Selection& selection,
                          const Calibration& cal, const CsvTimes& times,
                          const RecordProcessing& processing, const std::string& out,
                          const ConverterOptions& converter) {
  // The values and the flags are two readings of the file, one after the
  // other, so that the conversion holds no more than its budget at once.
  const ProcessedRecords values(processing, CsvCells::Processed);
  const ProcessedRecords flags(processing, CsvCells::Flags);
  std::vector<std::string> created;
  try {
    WriteTable(records, selection, cal, times, values, CsvCells::Processed, out, converter,
               created);
    WriteTable(records, selection, cal, times, flags, CsvCells::Flags, FlagsTablePath(out),
               converter, created);
  } catch (...) {
    // What was written of either is no table; the failure raised says why.
    for (const std::string& path : created) {
      std::error_code ignored;
      std::filesystem::remove(PathFromUtf8(path), ignored);
    }
    throw;
  }
}

}  // namespace razezi::episodic
