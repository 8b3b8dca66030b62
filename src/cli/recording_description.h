#pragma once

#include <iosfwd>
#include <string_view>

#include "cli/recording.h"

namespace razezi::cli {

// What `razezi-ep info` says of a recording whose header record holds the
// header's fixed values: the header in words (episodes requested, delay,
// start, coefficients and the text Convert EP confirms them with), the
// records present and whether the series ran to its end, the time from the
// first record to the last, and a piece shorter than a record at the end.
// A file `beingRecorded` by another RaZezi is told as such, not as a series
// that ended. With a description beside the file, also its start in UTC,
// the instrument, the scan time and how the series ended; a description
// that cannot be trusted is named with the reason it is ignored. Raises the
// IoError of a read that fails.
void DescribeRecording(std::string_view file, const Recording& recording, bool beingRecorded,
                       std::ostream& out);
// The same as one JSON object of values for scripts, never sentences: times
// in ISO 8601 with their UTC offset, durations in seconds, states as names,
// the description's fields under "description".
void DescribeRecordingAsJson(std::string_view file, const Recording& recording, bool beingRecorded,
                             std::ostream& out);

}  // namespace razezi::cli
