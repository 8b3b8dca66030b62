#include "cli/recording_description.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "datafiles/episodic_conversion.h"
#include "datafiles/episodic_format.h"
#include "datafiles/record_reader.h"

namespace razezi::cli {
namespace {

constexpr double MsPerDay = 86'400'000.0;

// The fewest digits that read back as the same single.
std::string Shortest(float value) {
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// A whole number of the header as a number, not as a single's text.
std::string Whole(float slot) {
  if (std::isfinite(slot) && slot == std::floor(slot) && std::fabs(slot) < 0x1p63F) {
    return std::to_string(static_cast<std::int64_t>(slot));
  }
  return Shortest(slot);
}

std::string Plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string Requested(float slot, std::int32_t count) {
  if (static_cast<std::uint32_t>(count) == episodic::ContinuousEpisodes) {
    return "continuous (" + std::to_string(count) + ")";
  }
  if (count <= 0) return "none (" + Whole(slot) + ")";
  return std::to_string(count);
}

// "2024-01-01 12:00:00 (to within 169 s)": the single holds the date-time to
// half the step between singles of its size.
std::string StartText(float days) {
  // Beyond some 27,000 years either way the slot is no date anyone recorded.
  if (!std::isfinite(days) || std::fabs(days) > 1e7F) return "not a date (" + Shortest(days) + ")";
  using namespace std::chrono;
  double whole = std::floor(static_cast<double>(days));
  auto ms = static_cast<std::int64_t>(std::llround((days - whole) * MsPerDay));
  if (ms >= static_cast<std::int64_t>(MsPerDay)) {
    whole += 1;
    ms = 0;
  }
  const sys_days date =
      sys_days(year{1899} / December / 30) + std::chrono::days(static_cast<int>(whole));
  const year_month_day ymd(date);
  const std::int64_t seconds = ms / 1000;
  const float step = std::nextafter(std::fabs(days), INFINITY) - std::fabs(days);
  const double within = step / 2 * 86'400.0;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld (to within %.3g s)",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                within);
  return text;
}

std::string SeriesEnd(std::uint64_t records, std::int32_t count) {
  const std::string present = Plural(records, "record", "records");
  if (static_cast<std::uint32_t>(count) == episodic::ContinuousEpisodes) {
    return present + ": a continuous series, stopped by the operator";
  }
  if (count <= 0) return present;
  const auto requested = static_cast<std::uint64_t>(count);
  if (records == requested) return present + " of " + std::to_string(count) + ": ran to its end";
  if (records < requested) {
    return present + " of " + std::to_string(count) + ": stopped early";
  }
  return present + ", more than the " + std::to_string(count) + " requested";
}

// The last record's time stamp: milliseconds since the header record, which
// the file counts modulo a day (a remainder just below a day may be stored
// as a whole day). Anything else is no time stamp.
std::string TimeSpan(const RecordReader& reader) {
  if (reader.records() < 2) return "none: one record";
  Scan last{};
  reader.readRecord(reader.records() - 1, last);
  const float ms = last[episodic::TimeSlot];
  if (!(ms >= 0 && ms <= static_cast<float>(episodic::MsPerDay))) {
    return "unknown (" + Shortest(ms) + ")";
  }
  const auto whole = static_cast<std::int64_t>(ms);
  char text[96];
  std::snprintf(text, sizeof text, "%.3f s (%lld:%02lld:%02lld.%03lld), modulo a day",
                static_cast<double>(ms) / 1000.0, static_cast<long long>(whole / 3'600'000),
                static_cast<long long>(whole / 60'000 % 60),
                static_cast<long long>(whole / 1000 % 60), static_cast<long long>(whole % 1000));
  return text;
}

}  // namespace

void DescribeRecording(std::string_view file, const Recording& recording, bool beingRecorded,
                       std::ostream& out) {
  const RecordReader& reader = recording.reader;
  const Scan& header = recording.header;
  Calibration cal;
  TakeHeaderCoefficients(header, cal);
  const std::int32_t count = episodic::EpisodeCountOf(header);
  const std::uint64_t torn = reader.trailingBytes();

  out << file << ": episodic record file, " << Plural(reader.length(), "byte", "bytes") << '\n'
      << "  episodes requested:  " << Requested(header[episodic::EpisodeTotalSlot], count) << '\n'
      << "  delay:               " << Whole(header[episodic::DelaySlot]) << " ms\n"
      << "  started:             " << StartText(header[episodic::StartSlot]) << '\n'
      << "  c1:                  " << Shortest(cal.CalC1[1]) << '\n'
      << "  c2:                  " << Shortest(cal.CalC2[1]) << '\n'
      << "  c3:                  " << Shortest(cal.CalC3[1]) << " nm\n"
      << "  confirmation:        " << CoefficientConfirmationText(cal) << '\n';
  if (!CoefficientsUsable(cal)) out << "  check:               Spectro coefficient failure\n";
  // A series still being recorded has not ended, early or otherwise.
  out << "  records:             "
      << (beingRecorded ? Plural(reader.records(), "record", "records") +
                              " so far: still being recorded by another RaZezi"
                        : SeriesEnd(reader.records(), count))
      << '\n'
      << "  first to last:       " << TimeSpan(reader) << '\n'
      << "  torn piece at end:   "
      << (torn == 0 ? "none" : Plural(torn, "byte", "bytes") + " after the last whole record")
      << std::endl;
}

}  // namespace razezi::cli
