/*
 * Opens a record file, checks its header record and works out how a table of it heads its time
 * columns. OpenRecording reads record 0 into the Recording's header. RequireHeaderMarks and
 * ColumnTimes then read only that header, so a caller opens first and checks or asks afterwards.
 * ColumnTimes takes the delay from the header, and it reads the description beside the file only
 * when ISO times are asked for.
 */
#include "cli/recording.h"

#include <charconv>
#include <filesystem>

#include "datafiles/episodic_format.h"
#include "datafiles/series_description.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"

namespace razezi::cli {
namespace {

// The delay of the header record, which says how many days at least pass
// between two records.
std::uint32_t DelayOf(const Scan& header) {
  const float delay = header[episodic::DelaySlot];
  // A NaN fails both comparisons, so a delay below 0, at or above 2^32, or NaN becomes 0 and the
  // cast cannot overflow. A value in range is truncated: 5000.7 gives 5000.
  return delay >= 0 && delay < 0x1p32F ? static_cast<std::uint32_t>(delay) : 0;
}

// The series' start in UTC, which only its description knows.
std::int64_t DescribedStart(const std::string& path) {
  const DescriptionReading reading = ReadDescription(path);
  // Only Read yields a start. Ignored and Absent both raise Failure, each with its own reason.
  switch (reading.state) {
    case DescriptionReading::State::Read:
      return reading.description.startUtcMs;
    case DescriptionReading::State::Ignored:
      throw Failure("--times iso: its description " + reading.path +
                    " is ignored: " + reading.problem);
    case DescriptionReading::State::Absent:
      break;
  }
  throw Failure("--times iso: no description " + reading.path +
                " beside it tells the series' start in UTC");
}

}  // namespace

Recording OpenRecording(const std::string& path) {
  // A folder is refused by name before any open is tried.
  if (std::filesystem::is_directory(PathFromUtf8(path)))
    throw Failure("a folder, not a record file");
  Recording recording{RecordReader::Open(path)};
  // A false read means the file holds less than one whole record.
  if (!recording.reader.readRecord(0, recording.header)) {
    throw Failure("not an episodic record file: " + std::to_string(recording.reader.length()) +
                  " bytes, less than one record");
  }
  return recording;
}

void RequireHeaderMarks(const Recording& recording) {
  if (episodic::HasHeaderMarks(recording.header)) return;
  std::string found;
  // Joins the three slots' values as "a, b and c": " and " comes before OneSlot and ", " before
  // the others. to_chars writes no terminator, so the text is appended up to the end pointer it
  // returns.
  for (const int slot : {episodic::TimeSlot, episodic::ZeroSlot, episodic::OneSlot}) {
    char text[32];
    if (!found.empty()) found += slot == episodic::OneSlot ? " and " : ", ";
    found.append(text, std::to_chars(text, text + sizeof text, recording.header[slot]).ptr);
  }
  throw Failure("not an episodic record file: slots 0, 2 and 3 of its first record hold " + found +
                ", where a header record holds 0, 0 and 1");
}

episodic::CsvTimes ColumnTimes(const Recording& recording, const std::string& path, bool isoTimes) {
  // For seconds, startUtcMs stays empty and no description is read.
  episodic::CsvTimes times{.delayMs = DelayOf(recording.header), .startUtcMs = std::nullopt};
  if (isoTimes) times.startUtcMs = DescribedStart(path);
  return times;
}

}  // namespace razezi::cli
