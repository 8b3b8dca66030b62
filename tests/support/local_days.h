#pragma once

#include <time.h>

namespace razezi::test {

// Days since 30 December 1899 of a local calendar date and time, from its
// calendar fields (days from the civil date, Howard Hinnant's algorithm): the
// reference the program's local date-time is checked against.
inline double LocalDays(const tm& local, int millisecond = 0) {
  const int y = local.tm_year + 1900 - (local.tm_mon < 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int m = local.tm_mon + 1;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + local.tm_mday - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = era * 146097L + doe - 719468 + 25569;
  const double ms =
      ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec) * 1000.0 + millisecond;
  return static_cast<double>(days) + ms / 86'400'000.0;
}

}  // namespace razezi::test
