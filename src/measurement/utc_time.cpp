/*
 * Converts a time point to and from the fixed millisecond UTC text of the spectrum files; the
 * parser accepts exactly the shape the writer produces.
 */
#include "measurement/utc_time.h"

#include <cstdio>

namespace razezi {

std::string UtcTimeText(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds toward the past, also before 1970, so neither the day nor the time within it
  // comes out negative.
  const auto ms = floor<milliseconds>(time);
  const auto day = floor<days>(ms);
  const year_month_day date(day);
  // The time since midnight, always under 24 hours, split into hours, minutes, seconds and
  // milliseconds.
  const hh_mm_ss clock(ms - day);
  char text[40];
  const int length = std::snprintf(
      text, sizeof(text), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return std::string(text, static_cast<std::size_t>(length));
}

std::optional<std::chrono::system_clock::time_point> UtcTimeFromText(std::string_view text) {
  using namespace std::chrono;
  constexpr std::string_view Shape = "0000-00-00T00:00:00.000Z";
  if (text.size() != Shape.size()) return std::nullopt;
  for (std::size_t i = 0; i < Shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // A '0' in Shape stands for any digit; every other character must match, so signs, spaces and
    // missing milliseconds are refused.
    if (Shape[i] == '0' ? !digit : text[i] != Shape[i]) return std::nullopt;
  }
  const auto number = [text](std::size_t at, std::size_t digits) {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const year_month_day date{year(number(0, 4)), month(static_cast<unsigned>(number(5, 2))),
                            day(static_cast<unsigned>(number(8, 2)))};
  const int hour = number(11, 2);
  const int minute = number(14, 2);
  const int second = number(17, 2);
  // date.ok() rejects days that do not exist, such as 2025-02-29; hour 24 and second 60 are
  // refused too, while any millisecond from 000 to 999 passes.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return sys_days(date) + hours(hour) + minutes(minute) + seconds(second) +
         milliseconds(number(20, 3));
}

}  // namespace razezi
