#include "datafiles/processed_recording.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "calibration/scan_time_setting.h"
#include "datafiles/episodic_format.h"
#include "platform/failure.h"
#include "platform/output_file.h"
#include "platform/system_file.h"
#include "platform/utf8_path.h"

namespace razezi::episodic {
namespace {

// Makes the data record at `record` a scan: its slot 0, the time stamp,
// takes the count of pixel 1, the nearest pixel recorded, so that the
// smoothing window and the saturation check of the first pixels read counts.
void ScanOfDataRecord(float* record) { record[TimeSlot] = record[1]; }

// Makes the header record at `record` a scan the same way: its fields in
// slots 0 to 8 take the count of pixel 9, the first one it holds.
void ScanOfHeaderRecord(float* record) {
  std::fill(record, record + FirstScanSlot, record[FirstScanSlot]);
}

}  // namespace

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

// One thread's working arrays: the chain takes nothing from the heap. The
// header record holds the first scan from pixel 9 on, so it is processed
// too, its pixels 1 to 8 flagged as not recorded.
class ProcessedRecord final : public RecordTransform {
public:
  explicit ProcessedRecord(const RecordProcessing& processing) : processing_(processing) {}

  void apply(float* record, std::uint64_t index) override {
    const bool header = index == 0;
    if (header) {
      ScanOfHeaderRecord(record);
    } else {
      ScanOfDataRecord(record);
    }
    std::memcpy(scan_.data(), record, sizeof(Scan));
    averager_.restart(1);
    averager_.add(scan_);
    Process(processing_.mode, averager_.result(), processing_.dark, processing_.reference,
            processing_.smoothing, scratch_, processed_);
    for (int p = 0; p < PixelCount; ++p) {
      const auto at = static_cast<std::size_t>(p);
      record[p] = processed_.flag[at] == PixelFlag::None ? static_cast<float>(processed_.value[at])
                                                         : FlaggedCell(processed_.flag[at]);
    }
    // The header's fields are no counts: its first pixels have no value.
    if (header) std::fill(record, record + FirstScanSlot, FlaggedCell(PixelFlag::NotRecorded));
  }

private:
  const RecordProcessing& processing_;
  Scan scan_{};
  SpectrumAverager averager_;
  ChainScratch scratch_;
  ProcessedSpectrum processed_;
};

// Each record processed: each pixel's value as a single, or the flag that
// stands in its place (FlaggedCell), for the tables of CsvCells::Processed
// and CsvCells::Flags alike.
class ProcessedRecords final : public RecordTransforms {
public:
  explicit ProcessedRecords(const RecordProcessing& processing) : processing_(processing) {}
  std::unique_ptr<RecordTransform> transform() const override {
    return std::make_unique<ProcessedRecord>(processing_);
  }

private:
  RecordProcessing processing_;
};

// A table's file, each failure of the system raised naming it.
class TableFile final : public TextSink {
public:
  TableFile(const std::string& path, std::vector<std::string>& created) : path_(path) {
    named([&] { file_ = OutputFile::Create(path); });
    created.push_back(path);
  }
  void write(const char* data, std::size_t size) override {
    named([&] { file_.writeAll(data, size); });
  }
  void close() {
    named([&] { file_.close(); });
  }

private:
  template <typename Step>
  void named(const Step& step) {
    try {
      step();
    } catch (const IoError& failure) {
      throw Failure(path_ + ": " + failure.what());
    }
  }

  std::string path_;
  OutputFile file_;
};

// Both tables' header row.
class BothSinks final : public TextSink {
public:
  BothSinks(TextSink& first, TextSink& second) : first_(first), second_(second) {}
  void write(const char* data, std::size_t size) override {
    first_.write(data, size);
    second_.write(data, size);
  }

private:
  TextSink& first_;
  TextSink& second_;
};

}  // namespace

std::string FlagsTablePath(const std::string& out) { return out + ".flags.csv"; }

void WriteProcessedTables(const RecordReader& records, const Selection& selection,
                          const Calibration& cal, const CsvTimes& times,
                          const RecordProcessing& processing, const std::string& out,
                          const ConverterOptions& converter) {
  const ProcessedRecords processed(processing);
  ConverterOptions options = converter;
  options.transforms = &processed;
  std::vector<std::string> created;
  try {
    TableFile values(out, created);
    TableFile flags(FlagsTablePath(out), created);
    BothSinks both(values, flags);
    WriteCsvHeader(records, selection, times, both);
    const CsvTableLayout valueLayout(cal, selection, CsvCells::Processed);
    const CsvTableLayout flagLayout(cal, selection, CsvCells::Flags);
    const TableOutput tables[] = {{.layout = &valueLayout, .out = &values},
                                  {.layout = &flagLayout, .out = &flags}};
    ConvertRecords(records, selection, tables, options);
    values.close();
    flags.close();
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
