// The local zone as the C library reads TZ: its IANA name, which the
// abbreviation ("NST") cannot tell apart from another zone's, and its
// offset at a date-time other than now.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "platform/local_clock.h"
#include "platform/utf8_path.h"

namespace razezi {
namespace {

// TZ set for the test's span, as it was afterwards.
class ZoneSetting {
public:
  // No TZ at all for a null `tz`.
  explicit ZoneSetting(const char* tz) {
    if (const char* was = std::getenv("TZ")) saved_ = was;
    if (tz != nullptr) {
      ::setenv("TZ", tz, 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ~ZoneSetting() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ZoneSetting(const ZoneSetting&) = delete;
  ZoneSetting& operator=(const ZoneSetting&) = delete;

private:
  std::optional<std::string> saved_;
};

TEST(LocalZone, TheIanaNameIsTheZoneTzNamesAndNoneForARule) {
  const struct {
    const char* tz;
    const char* iana;
  } cases[] = {
      {"America/St_Johns", "America/St_Johns"},
      {":America/St_Johns", "America/St_Johns"},
      {"/usr/share/zoneinfo/America/St_Johns", "America/St_Johns"},
      {"/usr/share/zoneinfo/posix/America/St_Johns", "America/St_Johns"},
      {"Etc/GMT+3", "Etc/GMT+3"},
      {"", "UTC"},  // the C library's UTC
      // A rule names no zone, nor does a name without a zone file.
      {"XST-5:30", ""},
      {"NST3:30NDT,M3.2.0,M11.1.0", ""},
      {"Atlantis/Poseidonia", ""},
      {"../../../etc/passwd", ""},
      {"/etc/passwd", ""},
  };
  for (const auto& c : cases) {
    const ZoneSetting zone(c.tz);
    EXPECT_EQ(LocalZoneNow().ianaName, c.iana) << "TZ=" << c.tz;
  }
}

TEST(LocalZone, WithoutTzTheSystemsLinkNamesTheZone) {
  std::error_code unread;
  const std::string target = Utf8FromPath(std::filesystem::read_symlink("/etc/localtime", unread));
  const std::size_t folder = target.rfind("zoneinfo/");
  if (unread || folder == std::string::npos) {
    GTEST_SKIP() << "/etc/localtime is no link into the zone files here";
  }
  const ZoneSetting zone(nullptr);
  EXPECT_EQ(LocalZoneNow().ianaName, target.substr(folder + 9));
}

TEST(LocalZone, OffsetAtADateTimeCountsItsSummerTime) {
  // Noon on 1 January and on 1 July 2024, in days since 30 December 1899.
  constexpr double Winter = 45292.5, Summer = 45474.5;
  const struct {
    const char* tz;
    double localDays;
    int offsetMinutes;
  } cases[] = {
      {"America/St_Johns", Winter, -210}, {"America/St_Johns", Summer, -150},
      {"Europe/Berlin", Winter, 60},      {"Europe/Berlin", Summer, 120},
      {"XST-5:30", Summer, 330},          {"UTC0", Winter, 0},
  };
  for (const auto& c : cases) {
    const ZoneSetting zone(c.tz);
    EXPECT_EQ(UtcOffsetMinutesAt(c.localDays), c.offsetMinutes)
        << "TZ=" << c.tz << " at " << c.localDays;
  }
  const ZoneSetting zone("UTC0");
  EXPECT_EQ(UtcOffsetMinutesAt(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

}  // namespace
}  // namespace razezi
