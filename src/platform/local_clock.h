#pragma once

namespace razezi {

// Local date-time in days since 30 December 1899, whole milliseconds, from
// the system clock and the local time zone: what Platform::now() gives.
double LocalDateTimeNow();

}  // namespace razezi
