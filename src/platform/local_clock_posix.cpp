#include "platform/local_clock.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace razezi {
namespace {

constexpr long long MsPerDay = 86'400'000;
// From 30 December 1899 to 1 January 1970.
constexpr long long UnixEpochDays = 25'569;

// Where the C library looks for the zone files.
std::string ZoneFolder() {
  const char* folder = std::getenv("TZDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/usr/share/zoneinfo";
}

// A zone's name as the zone files' folder lays it out: "Region/City",
// "UTC", "Etc/GMT+3"; no component that leaves the folder.
bool IsZoneName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  if (name == ".." || name.starts_with("../") || name.ends_with("/..") ||
      name.find("/../") != std::string_view::npos) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '_' || c == '-' || c == '+' || c == '.';
  });
}

// The zone a path into the zone files names: what follows "zoneinfo/",
// without the "posix/" or "right/" variants' folder; empty for any other
// path.
std::string ZoneOfPath(std::string_view path) {
  constexpr std::string_view Folder = "zoneinfo/";
  const std::size_t at = path.rfind(Folder);
  if (at == std::string_view::npos) return {};
  std::string_view name = path.substr(at + Folder.size());
  for (const std::string_view variant : {"posix/", "right/"}) {
    if (name.starts_with(variant)) name.remove_prefix(variant.size());
  }
  return IsZoneName(name) ? std::string(name) : std::string();
}

// The zone the system is set to when TZ does not say: the link
// /etc/localtime, else the name in /etc/timezone (Debian's).
std::string SystemZoneName() {
  char target[4096];
  const ssize_t length = ::readlink("/etc/localtime", target, sizeof target);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof target) {
    std::string name = ZoneOfPath(std::string_view(target, static_cast<std::size_t>(length)));
    if (!name.empty()) return name;
  }
  std::ifstream file("/etc/timezone");
  std::string line;
  if (!std::getline(file, line)) return {};
  const std::size_t first = line.find_first_not_of(" \t\r");
  const std::size_t last = line.find_last_not_of(" \t\r");
  if (first == std::string::npos) return {};
  line = line.substr(first, last - first + 1);
  return IsZoneName(line) ? line : std::string();
}

// The zone TZ names, as the C library reads it: empty is UTC, ":" alone the
// system's zone, a path or a name the zone file it gives; anything else is
// a rule ("XST-5:30"), which names no zone.
std::string IanaZoneName() {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) return SystemZoneName();
  std::string_view setting = tz;
  if (setting.empty()) return "UTC";
  if (setting.front() == ':') setting.remove_prefix(1);
  if (setting.empty()) return SystemZoneName();
  if (setting.front() == '/') return ZoneOfPath(setting);
  if (!IsZoneName(setting)) return {};
  const std::string file = ZoneFolder() + "/" + std::string(setting);
  return ::access(file.c_str(), R_OK) == 0 ? std::string(setting) : std::string();
}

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
  return {static_cast<int>(local.tm_gmtoff / 60), local.tm_zone != nullptr ? local.tm_zone : "",
          IanaZoneName()};
}

std::optional<int> UtcOffsetMinutesAt(double localDays) {
  if (!std::isfinite(localDays)) return std::nullopt;
  // The local date-time as seconds since 1970 on a clock without zones,
  // taken apart into its calendar fields by gmtime_r and handed to mktime,
  // which reads them as local time.
  const double seconds = std::floor((localDays - UnixEpochDays) * 86'400.0);
  if (std::fabs(seconds) > 1e15) return std::nullopt;
  const auto wall = static_cast<time_t>(seconds);
  tm fields{};
  if (::gmtime_r(&wall, &fields) == nullptr) return std::nullopt;
  fields.tm_isdst = -1;
  const time_t instant = ::mktime(&fields);
  tm local{};
  if (instant == static_cast<time_t>(-1) || ::localtime_r(&instant, &local) == nullptr) {
    return std::nullopt;
  }
  return static_cast<int>(local.tm_gmtoff / 60);
}

}  // namespace razezi
