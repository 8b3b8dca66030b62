#include "platform/local_clock.h"

#include <time.h>

namespace razezi {
namespace {

constexpr long long MsPerDay = 86'400'000;
// From 30 December 1899 to 1 January 1970.
constexpr long long UnixEpochDays = 25'569;

}  // namespace

double LocalDateTimeNow() {
  timespec clock{};
  ::clock_gettime(CLOCK_REALTIME, &clock);
  tm local{};
  ::localtime_r(&clock.tv_sec, &local);
  const long long localMs =
      (static_cast<long long>(clock.tv_sec) + local.tm_gmtoff) * 1000 + clock.tv_nsec / 1'000'000;
  // Floor division: the time of day is never negative, also before 1970.
  long long days = localMs / MsPerDay;
  if (localMs % MsPerDay < 0) days -= 1;
  const long long msOfDay = localMs - days * MsPerDay;
  return static_cast<double>(days + UnixEpochDays) +
         static_cast<double>(msOfDay) / static_cast<double>(MsPerDay);
}

LocalZone LocalZoneNow() {
  const time_t clock = ::time(nullptr);
  tm local{};
  ::localtime_r(&clock, &local);
  return {static_cast<int>(local.tm_gmtoff / 60), local.tm_zone != nullptr ? local.tm_zone : ""};
}

}  // namespace razezi
