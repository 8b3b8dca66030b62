#include "acquisition/in_force.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "measurement/utc_time.h"

namespace razezi {
namespace {

constexpr double MsPerDay = 86'400'000.0;
// 1 January 1970 in days since 30 December 1899, the platform's epoch.
constexpr double UnixEpochDays = 25569.0;

double DaysOf(std::chrono::system_clock::time_point time) {
  using Ms = std::chrono::duration<double, std::milli>;
  return std::chrono::duration_cast<Ms>(time.time_since_epoch()).count() / MsPerDay + UnixEpochDays;
}

// `localDays` as "2026-12-17 09:14", or as "09:14" when `withDate` is false.
std::string LocalText(double localDays, bool withDate) {
  using namespace std::chrono;
  const double whole = std::floor(localDays);
  const auto minute = static_cast<int>((localDays - whole) * 24 * 60);
  const year_month_day date(sys_days(days(static_cast<int>(whole - UnixEpochDays))));
  char text[40];
  const int length =
      withDate ? std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d",
                               static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                               static_cast<unsigned>(date.day()), minute / 60, minute % 60)
               : std::snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

std::string InForceText(const Unit& unit, StoredRole role) {
  const MeasurementState& state = *unit.measurement;
  const std::optional<StoredSpectrum>& stored =
      role == StoredRole::Dark ? state.dark : state.reference;
  const std::string name(RoleName(role));
  if (!stored) return "No " + name + " in force";
  std::string text = name + " in force: ";
  text[0] = static_cast<char>(text[0] - 'a' + 'A');
  const SpectrumSettings& settings = stored->settings;
  if (const auto taken = UtcTimeFromText(settings.takenUtc)) {
    // The spectrum keeps its time in UTC; the platform's clock tells the
    // local time now, and the zone's offset now turns one into the other
    // (an hour out, at most, for one taken before a change of summer time).
    const double now = unit.platform.now();
    const double local = DaysOf(*taken) + (now - DaysOf(std::chrono::system_clock::now()));
    text += LocalText(local, std::floor(local) != std::floor(now)) + ", ";
  }
  text += std::to_string(settings.scanTimeMs) + " ms, N " + std::to_string(settings.scans);
  return text;
}

}  // namespace razezi
