#include <windows.h>

#include "platform/local_clock.h"

namespace razezi {
namespace {

// From 30 December 1899 to 1 January 1601, the system's own epoch.
constexpr long long SystemEpochDays = -109'205;
constexpr long long MsPerDay = 86'400'000;

}  // namespace

double LocalDateTimeNow() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  // The calendar date of the local time, counted in days by the system.
  FILETIME asFileTime{};
  SYSTEMTIME midnight = local;
  midnight.wHour = midnight.wMinute = midnight.wSecond = midnight.wMilliseconds = 0;
  ::SystemTimeToFileTime(&midnight, &asFileTime);
  ULARGE_INTEGER ticks{};
  ticks.LowPart = asFileTime.dwLowDateTime;
  ticks.HighPart = asFileTime.dwHighDateTime;
  constexpr unsigned long long TicksPerDay = 864'000'000'000ULL;
  const auto days = static_cast<long long>(ticks.QuadPart / TicksPerDay);
  const long long msOfDay =
      ((local.wHour * 60LL + local.wMinute) * 60 + local.wSecond) * 1000 + local.wMilliseconds;
  return static_cast<double>(days + SystemEpochDays) +
         static_cast<double>(msOfDay) / static_cast<double>(MsPerDay);
}

}  // namespace razezi
