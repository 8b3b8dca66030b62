#pragma once

#include <string>

#include "datafiles/episodic_csv.h"
#include "datafiles/record_reader.h"
#include "driver/scan.h"

namespace razezi::cli {

// A record file opened for reading, with its header record read.
struct Recording {
  RecordReader reader;
  Scan header{};
};

// Raises Failure with a one-line reason for a folder or a file shorter than
// one record, and the IoError of a file that cannot be opened.
Recording OpenRecording(const std::string& path);

// Raises Failure with a one-line reason when the header record lacks the
// fixed values every header holds: the file is no recording.
void RequireHeaderMarks(const Recording& recording);

// How a table of the recording at `path` heads its columns: in seconds, or
// with `isoTimes` in ISO 8601 UTC times from the series' start, which only
// its description knows. Raises Failure when that description is absent or
// ignored.
episodic::CsvTimes ColumnTimes(const Recording& recording, const std::string& path, bool isoTimes);

}  // namespace razezi::cli
