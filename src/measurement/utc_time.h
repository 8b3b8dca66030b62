#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace razezi {

// `time` as ISO 8601 in UTC to the millisecond, "2026-12-17T19:28:32.123Z":
// the time a spectrum was taken, as its files and the staleness messages
// give it. The milliseconds are cut, not rounded, so that the text never
// names a later time than the one taken.
std::string UtcTimeText(std::chrono::system_clock::time_point time);

// The time UtcTimeText wrote as `text`; nothing for any other text or a date
// that does not exist.
std::optional<std::chrono::system_clock::time_point> UtcTimeFromText(std::string_view text);

}  // namespace razezi
