#pragma once

#include <optional>
#include <string>

namespace razezi {

// Local date-time in days since 30 December 1899, whole milliseconds, from
// the system clock and the local time zone: what Platform::now() gives.
double LocalDateTimeNow();

// The local time zone as it stands now: the offset from UTC in minutes
// (east positive, summer time included), the system's name for it (an
// abbreviation such as "NST", which several zones share) and the zone's
// IANA name ("America/St_Johns"). The IANA name is empty where the system
// has none: on POSIX, a TZ that is a rule rather than a zone ("XST-5:30")
// or a system whose zone file names none; on Windows always, whose zones
// have names of their own.
struct LocalZone {
  int offsetMinutes = 0;
  std::string name;
  std::string ianaName;
};
LocalZone LocalZoneNow();

// The local zone's offset from UTC in minutes at the local date-time
// `localDays` (days since 30 December 1899), summer time included as it
// was or will be then; nothing for a date-time the system cannot place.
std::optional<int> UtcOffsetMinutesAt(double localDays);

}  // namespace razezi
