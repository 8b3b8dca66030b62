// Any bytes as an episodic record file, with any skip count: reading it never
// crashes or reads outside what the file holds, and the table the converter
// writes is, byte for byte, the table of the line-by-line passes over the
// file, whatever the memory budget and the number of threads.
//
// The input: 4 bytes of skip count (little-endian), 1 byte of options, then
// the file. With the "tiled" option, 2 more bytes give a length and the rest
// is repeated to fill it, so that short inputs make files of several records.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "calibration/calibration_store.h"
#include "conversion_fixtures.h"
#include "datafiles/episodic_converter.h"
#include "datafiles/episodic_format.h"
#include "datafiles/record_reader.h"
#include "platform/failure.h"
#include "record_file_input.h"

namespace {

using razezi::episodic::RecordBytes;

// Files of more records only slow each run down: the blocks, pieces and
// batches of the converter are already cut at a few records by the small
// budgets below.
constexpr std::size_t MostTiledRecords = 6;

// Budgets from one value held at a time to everything at once.
constexpr std::size_t Budgets[] = {
    1, 9'000, 12'000, 40'000, 150'000, 700'000, 3'000'000, razezi::episodic::DefaultMemoryBudget};

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "episodic conversion: %s%s%s\n", what, detail.empty() ? "" : ": ",
               detail.c_str());
  std::abort();
}

// Slot 1 of the header rounded to the nearest integer, halves to even, of
// which the low 32 bits count; 0 for infinities and NaN.
std::int32_t ReferenceEpisodeCount(float slot) {
  if (slot != slot || slot - slot != 0) return 0;
  // A single is exact in a long double, and so is its rounding; from 2^63 on
  // its low 32 bits are zero anyway.
  const long double value = slot;
  if (value >= 0x1p63L || value <= -0x1p63L) return 0;
  long double whole = static_cast<long double>(static_cast<std::int64_t>(value));  // toward 0
  const long double rest = value - whole;
  if (rest > 0.5L || (rest == 0.5L && static_cast<std::int64_t>(whole) % 2 != 0)) whole += 1;
  if (rest < -0.5L || (rest == -0.5L && static_cast<std::int64_t>(whole) % 2 != 0)) whole -= 1;
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(whole))));
}

class StringSink final : public razezi::episodic::TextSink {
public:
  void write(const char* data, std::size_t size) override { text.append(data, size); }
  std::string text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::int32_t skip;
  std::memcpy(&skip, data, sizeof skip);
  const std::uint8_t options = data[4];
  std::string_view rest(reinterpret_cast<const char*>(data + 5), size - 5);

  const bool tiled = (options & 0x80) != 0;
  if (tiled && rest.size() < 3) return 0;
  const std::string bytes =
      razezi::fuzz::RecordFileBytes(rest, tiled, MostTiledRecords * RecordBytes);
  if (!razezi::fuzz::WriteScratchRecordFile(bytes)) Fail("cannot write the record file");

  const razezi::RecordReader reader = razezi::RecordReader::Open(razezi::fuzz::ScratchRecordFile());
  if (reader.length() != bytes.size()) Fail("length");
  if (reader.records() != bytes.size() / RecordBytes) Fail("whole records");
  if (reader.trailingBytes() != bytes.size() % RecordBytes) Fail("trailing bytes");

  razezi::Scan header{};
  if (!reader.readRecord(0, header)) {
    // No header: the conversion takes its failure path and reads no further.
    if (bytes.size() >= RecordBytes) Fail("a whole first record not read");
    return 0;
  }
  if (std::memcmp(header.data(), bytes.data(), RecordBytes) != 0) Fail("header bytes");
  razezi::Scan last{};
  if (reader.readRecord(reader.records(), last)) Fail("a record past the whole ones");

  const std::int32_t episodeCount = razezi::episodic::EpisodeCountOf(header);
  if (episodeCount != ReferenceEpisodeCount(header[razezi::episodic::EpisodeTotalSlot])) {
    Fail("episode count", std::to_string(episodeCount));
  }

  razezi::Calibration cal;
  cal.CalC1[1] = header[razezi::episodic::C1Slot];
  cal.CalC2[1] = header[razezi::episodic::C2Slot];
  cal.CalC3[1] = header[razezi::episodic::C3Slot];
  const char separator = (options & 0x01) != 0 ? ',' : '.';
  const razezi::episodic::ConverterOptions converter{
      .memoryBudget = Budgets[(options >> 1) % std::size(Budgets)],
      .threads = (options & 0x10) != 0 ? 2U : 1U,
  };

  const razezi::episodic::Selection selection =
      razezi::episodic::SelectRecords(reader.records(), skip, episodeCount);
  StringSink sink;
  razezi::episodic::ConvertRecords(
      reader, selection,
      razezi::episodic::EpisodicTextLayout(cal, selection.wavelengths, separator), sink, converter);

  const std::string expected =
      razezi::test::ReferencePasses(bytes, skip, episodeCount, cal, separator);
  if (sink.text != expected) {
    std::size_t at = 0;
    while (at < expected.size() && at < sink.text.size() && expected[at] == sink.text[at]) ++at;
    Fail("table differs from the passes",
         "at byte " + std::to_string(at) + " of " + std::to_string(expected.size()) + ", skip " +
             std::to_string(skip) + ", count " + std::to_string(episodeCount) + ", budget " +
             std::to_string(converter.memoryBudget));
  }
  return 0;
}
