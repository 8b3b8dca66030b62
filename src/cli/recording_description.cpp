#include "cli/recording_description.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "datafiles/episodic_conversion.h"
#include "datafiles/episodic_format.h"
#include "datafiles/record_reader.h"
#include "datafiles/series_description.h"
#include "platform/local_clock.h"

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

// The header's date-time taken apart: the local date and the time of day
// to the second, and how far the true start may lie from it, half the step
// between singles of its size.
struct HeaderStart {
  std::chrono::year_month_day date;
  std::int64_t secondOfDay = 0;
  double withinSeconds = 0;
};

std::optional<HeaderStart> StartOf(float days) {
  // Beyond some 27,000 years either way the slot is no date anyone recorded.
  if (!std::isfinite(days) || std::fabs(days) > 1e7F) return std::nullopt;
  using namespace std::chrono;
  double whole = std::floor(static_cast<double>(days));
  auto ms = static_cast<std::int64_t>(std::llround((days - whole) * MsPerDay));
  if (ms >= static_cast<std::int64_t>(MsPerDay)) {
    whole += 1;
    ms = 0;
  }
  const sys_days date =
      sys_days(year{1899} / December / 30) + std::chrono::days(static_cast<int>(whole));
  const float step = std::nextafter(std::fabs(days), INFINITY) - std::fabs(days);
  return HeaderStart{year_month_day(date), ms / 1000, step / 2 * 86'400.0};
}

// "2024-01-01 12:00:00 (to within 169 s)".
std::string StartText(float days) {
  const std::optional<HeaderStart> start = StartOf(days);
  if (!start) return "not a date (" + Shortest(days) + ")";
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld (to within %.3g s)",
                static_cast<int>(start->date.year()), static_cast<unsigned>(start->date.month()),
                static_cast<unsigned>(start->date.day()),
                static_cast<long long>(start->secondOfDay / 3600),
                static_cast<long long>(start->secondOfDay / 60 % 60),
                static_cast<long long>(start->secondOfDay % 60), start->withinSeconds);
  return text;
}

// "2024-01-01T12:00:00+01:00", as ISO 8601 and Python's
// datetime.fromisoformat read it; nothing for a year outside 1 to 9999,
// which neither has.
std::optional<std::string> IsoStart(const HeaderStart& start, int utcOffsetMinutes) {
  const int year = static_cast<int>(start.date.year());
  if (year < 1 || year > 9999) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld%s", year,
                static_cast<unsigned>(start.date.month()), static_cast<unsigned>(start.date.day()),
                static_cast<long long>(start.secondOfDay / 3600),
                static_cast<long long>(start.secondOfDay / 60 % 60),
                static_cast<long long>(start.secondOfDay % 60),
                UtcOffsetText(utcOffsetMinutes).c_str());
  return text;
}

// How the records present stand against those requested, as a name for
// scripts: what SeriesEnd says in words.
std::string_view SeriesState(std::uint64_t records, std::int32_t count, bool beingRecorded) {
  if (beingRecorded) return "being_recorded";
  if (static_cast<std::uint32_t>(count) == episodic::ContinuousEpisodes) return "continuous";
  if (count <= 0) return "none_requested";
  const auto requested = static_cast<std::uint64_t>(count);
  if (records == requested) return "complete";
  return records < requested ? "stopped_early" : "more_than_requested";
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

// The time from the header record to the last, its days counted from the
// time stamps (ElapsedTime); nothing when the last stamp is no time of day.
std::optional<double> LastElapsedMs(const RecordReader& reader, std::uint32_t delayMs) {
  constexpr std::uint64_t RecordsPerRead = 256;
  episodic::ElapsedTime elapsed(delayMs);
  std::optional<double> last;
  const auto bytes =
      std::make_unique_for_overwrite<std::byte[]>(RecordsPerRead * episodic::RecordBytes);
  for (std::uint64_t done = 0; done < reader.records();) {
    const std::uint64_t count = std::min(RecordsPerRead, reader.records() - done);
    reader.read(done, count, bytes.get());
    for (std::uint64_t r = 0; r < count; ++r) {
      Scan record;
      episodic::DecodeRecord(bytes.get() + r * episodic::RecordBytes, record);
      last = elapsed.next(record[episodic::TimeSlot]);
    }
    done += count;
  }
  return last;
}

std::string TimeSpan(const RecordReader& reader, const std::optional<double>& lastMs) {
  if (reader.records() < 2) return "none: one record";
  if (!lastMs) {
    Scan last{};
    reader.readRecord(reader.records() - 1, last);
    return "unknown (" + Shortest(last[episodic::TimeSlot]) + ")";
  }
  const auto whole = static_cast<std::int64_t>(*lastMs);
  char text[96];
  std::snprintf(text, sizeof text, "%.3f s (%lld:%02lld:%02lld.%03lld)", *lastMs / 1000.0,
                static_cast<long long>(whole / 3'600'000),
                static_cast<long long>(whole / 60'000 % 60),
                static_cast<long long>(whole / 1000 % 60), static_cast<long long>(whole % 1000));
  return text;
}

std::uint32_t DelayOf(float slot) {
  return slot >= 0 && slot < 0x1p32F ? static_cast<std::uint32_t>(slot) : 0;
}

std::string Ended(const DescriptionReading& reading) {
  const std::optional<SeriesOutcome>& outcome = reading.description.outcome;
  if (!outcome) return "not recorded (the program stopped while recording)";
  std::string text = std::string(EndingName(outcome->ending));
  if (outcome->ending == SeriesEnding::Failed) text += " (" + outcome->failure + ")";
  return text + " at " + UtcText(outcome->endUtcMs) + " after " +
         Plural(outcome->records, "record", "records");
}

// What info says, once, for both of its forms.
struct Facts {
  std::int32_t count = 0;
  Calibration cal;
  std::optional<double> lastMs;
  std::string records;
  DescriptionReading description;
};

Facts GatherFacts(std::string_view file, const Recording& recording, bool beingRecorded) {
  Facts facts;
  const Scan& header = recording.header;
  TakeHeaderCoefficients(header, facts.cal);
  facts.count = episodic::EpisodeCountOf(header);
  facts.description = ReadDescription(file);
  const std::uint32_t delay = facts.description.state == DescriptionReading::State::Read
                                  ? facts.description.description.delayMs
                                  : DelayOf(header[episodic::DelaySlot]);
  facts.lastMs = LastElapsedMs(recording.reader, delay);
  // A series still being recorded has not ended, early or otherwise.
  facts.records = beingRecorded ? Plural(recording.reader.records(), "record", "records") +
                                      " so far: still being recorded by another RaZezi"
                                : SeriesEnd(recording.reader.records(), facts.count);
  return facts;
}

}  // namespace

void DescribeRecording(std::string_view file, const Recording& recording, bool beingRecorded,
                       std::ostream& out) {
  const RecordReader& reader = recording.reader;
  const Scan& header = recording.header;
  const Facts facts = GatherFacts(file, recording, beingRecorded);
  const Calibration& cal = facts.cal;
  const std::uint64_t torn = reader.trailingBytes();

  out << file << ": episodic record file, " << Plural(reader.length(), "byte", "bytes") << '\n'
      << "  episodes requested:  " << Requested(header[episodic::EpisodeTotalSlot], facts.count)
      << '\n'
      << "  delay:               " << Whole(header[episodic::DelaySlot]) << " ms\n"
      << "  started:             " << StartText(header[episodic::StartSlot]) << '\n'
      << "  c1:                  " << Shortest(cal.CalC1[1]) << '\n'
      << "  c2:                  " << Shortest(cal.CalC2[1]) << '\n'
      << "  c3:                  " << Shortest(cal.CalC3[1]) << " nm\n"
      << "  confirmation:        " << CoefficientConfirmationText(cal) << '\n';
  if (!CoefficientsUsable(cal)) out << "  check:               Spectro coefficient failure\n";
  out << "  records:             " << facts.records << '\n'
      << "  first to last:       " << TimeSpan(reader, facts.lastMs) << '\n'
      << "  torn piece at end:   "
      << (torn == 0 ? "none" : Plural(torn, "byte", "bytes") + " after the last whole record")
      << '\n';
  const DescriptionReading& reading = facts.description;
  if (reading.state == DescriptionReading::State::Ignored) {
    out << "  description:         " << reading.path << " ignored: " << reading.problem << '\n';
  } else if (reading.state == DescriptionReading::State::Read) {
    const SeriesDescription& d = reading.description;
    out << "  description:         " << reading.path << '\n'
        << "  started (UTC):       " << UtcText(d.startUtcMs) << " (local time "
        << UtcOffsetText(d.utcOffsetMinutes) << ' ' << d.timeZone << ")\n"
        << "  instrument:          " << InstrumentText(d.instrument) << '\n'
        << "  scan time:           " << d.scanTimeMs << " ms\n"
        << "  ended:               " << Ended(reading) << '\n';
  }
  out << std::flush;
}

// A single of the header as a JSON number, as `info` prints it; one that
// JSON has no number for (an infinity, a NaN in a damaged header) as its
// text, so that such a file is described all the same.
nlohmann::ordered_json NumberOf(float slot, std::string (*text)(float)) {
  return std::isfinite(slot) ? nlohmann::ordered_json::parse(text(slot))
                             : nlohmann::ordered_json(text(slot));
}

void DescribeRecordingAsJson(std::string_view file, const Recording& recording, bool beingRecorded,
                             std::ostream& out) {
  using Json = nlohmann::ordered_json;
  const RecordReader& reader = recording.reader;
  const Scan& header = recording.header;
  const Facts facts = GatherFacts(file, recording, beingRecorded);
  const Calibration& cal = facts.cal;
  const DescriptionReading& reading = facts.description;
  const bool described = reading.state == DescriptionReading::State::Read;
  Json object;
  object["file"] = std::string(file);
  object["bytes"] = reader.length();
  // The count as the header holds it, as the description gives it.
  object["episodes_requested"] = NumberOf(header[episodic::EpisodeTotalSlot], Whole);
  object["continuous"] = static_cast<std::uint32_t>(facts.count) == episodic::ContinuousEpisodes;
  object["delay_ms"] = NumberOf(header[episodic::DelaySlot], Whole);
  // The header's date-time holds local time without its offset: the
  // description's offset at the start, else this system's zone's then.
  const float startDays = header[episodic::StartSlot];
  object["start_days"] = NumberOf(startDays, Shortest);
  const std::optional<HeaderStart> start = StartOf(startDays);
  const std::optional<int> offset = !start ? std::nullopt
                                    : described
                                        ? std::optional(reading.description.utcOffsetMinutes)
                                        : UtcOffsetMinutesAt(static_cast<double>(startDays));
  const std::optional<std::string> started =
      start && offset ? IsoStart(*start, *offset) : std::nullopt;
  object["started"] = started ? Json(*started) : Json(nullptr);
  object["started_uncertainty_s"] = started ? Json(start->withinSeconds) : Json(nullptr);
  object["started_offset_from"] = !started    ? Json(nullptr)
                                  : described ? Json("description")
                                              : Json("system_zone");
  object["c1"] = NumberOf(cal.CalC1[1], Shortest);
  object["c2"] = NumberOf(cal.CalC2[1], Shortest);
  object["c3"] = NumberOf(cal.CalC3[1], Shortest);
  object["confirmation"] = CoefficientConfirmationText(cal);
  object["coefficients_usable"] = CoefficientsUsable(cal);
  object["records"] = reader.records();
  object["series_state"] = SeriesState(reader.records(), facts.count, beingRecorded);
  object["being_recorded"] = beingRecorded;
  object["first_to_last_s"] =
      reader.records() >= 2 && facts.lastMs ? Json(*facts.lastMs / 1000.0) : Json(nullptr);
  object["torn_bytes"] = reader.trailingBytes();
  switch (reading.state) {
    case DescriptionReading::State::Absent:
      object["description_state"] = "absent";
      break;
    case DescriptionReading::State::Ignored:
      object["description_state"] = "ignored";
      break;
    case DescriptionReading::State::Read:
      object["description_state"] = "read";
      break;
  }
  object["description_file"] = reading.path;
  object["description_problem"] =
      reading.state == DescriptionReading::State::Ignored ? Json(reading.problem) : Json(nullptr);
  // How the series ended by its description: its "ended", or not_recorded
  // for a series whose program stopped while it recorded.
  const std::optional<SeriesOutcome>& outcome = reading.description.outcome;
  object["outcome"] = !described ? Json(nullptr)
                      : outcome  ? Json(EndingName(outcome->ending))
                                 : Json("not_recorded");
  object["description"] = described ? Json::parse(reading.text) : Json(nullptr);
  // A file name that is no UTF-8 has its stray bytes as U+FFFD, as the
  // description has.
  out << object.dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
}

}  // namespace razezi::cli
