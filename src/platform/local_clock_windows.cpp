#include <windows.h>

#include <cmath>

#include "platform/local_clock.h"
#include "platform/wide_text.h"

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

LocalZone LocalZoneNow() {
  TIME_ZONE_INFORMATION zone{};
  const DWORD which = ::GetTimeZoneInformation(&zone);
  // The bias is what is added to local time to give UTC.
  LONG bias = zone.Bias;
  const WCHAR* name = zone.StandardName;
  if (which == TIME_ZONE_ID_DAYLIGHT) {
    bias += zone.DaylightBias;
    name = zone.DaylightName;
  } else if (which == TIME_ZONE_ID_STANDARD) {
    bias += zone.StandardBias;
  }
  // Windows names its zones in words of its own ("Newfoundland Standard
  // Time"): there is no IANA name to give.
  return {static_cast<int>(-bias), Narrowed(name), {}};
}

std::optional<int> UtcOffsetMinutesAt(double localDays) {
  // The system's calendar runs from 1601 to 30827.
  if (!std::isfinite(localDays) || localDays < -109'205 || localDays > 10'000'000) {
    return std::nullopt;
  }
  constexpr unsigned long long TicksPerMs = 10'000;
  const double wholeMs = std::floor(localDays * static_cast<double>(MsPerDay));
  ULARGE_INTEGER ticks{};
  ticks.QuadPart =
      static_cast<unsigned long long>(wholeMs - static_cast<double>(SystemEpochDays * MsPerDay)) *
      TicksPerMs;
  FILETIME asFileTime{};
  asFileTime.dwLowDateTime = ticks.LowPart;
  asFileTime.dwHighDateTime = ticks.HighPart;
  SYSTEMTIME local{}, utc{};
  if (!::FileTimeToSystemTime(&asFileTime, &local) ||
      !::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) {
    return std::nullopt;
  }
  FILETIME utcFileTime{};
  if (!::SystemTimeToFileTime(&utc, &utcFileTime)) return std::nullopt;
  ULARGE_INTEGER utcTicks{};
  utcTicks.LowPart = utcFileTime.dwLowDateTime;
  utcTicks.HighPart = utcFileTime.dwHighDateTime;
  const auto difference = static_cast<long long>(ticks.QuadPart - utcTicks.QuadPart);
  return static_cast<int>(difference / static_cast<long long>(TicksPerMs) / 60'000);
}

}  // namespace razezi
