#pragma once

#include <chrono>
#include <string>

namespace razezi {

// `time` as ISO 8601 in UTC to the millisecond, "2026-12-17T19:28:32.123Z":
// the time a spectrum was taken, as its files and the staleness messages
// give it. The milliseconds are cut, not rounded, so that the text never
// names a later time than the one taken.
std::string UtcTimeText(std::chrono::system_clock::time_point time);

}  // namespace razezi
