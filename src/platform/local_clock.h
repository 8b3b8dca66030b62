#pragma once

#include <string>

namespace razezi {

// Local date-time in days since 30 December 1899, whole milliseconds, from
// the system clock and the local time zone: what Platform::now() gives.
double LocalDateTimeNow();

// The local time zone as it stands now: the offset from UTC in minutes
// (east positive, summer time included) and the system's name for it.
struct LocalZone {
  int offsetMinutes = 0;
  std::string name;
};
LocalZone LocalZoneNow();

}  // namespace razezi
