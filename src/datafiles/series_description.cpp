/*
 * Writes and reads the JSON description kept beside a record file, under the record file's name
 * plus ".json". DescriptionText turns a SeriesDescription into ordered JSON text, and
 * WriteDescription puts that text in place by atomic replacement. ReadDescription parses it back
 * through DescriptionOf, which checks the format, the version and the named record file before
 * taking each field. Times are written as UTC text with milliseconds and offsets as signed hours
 * and minutes, and the readers accept only text that the matching writer would produce again.
 * Helpers also derive the instrument from a driver's name, fingerprint a dark or reference, and
 * turn the record file's local day counts into UTC.
 */
#include "datafiles/series_description.h"

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "datafiles/sha256.h"
#include "measurement/utc_time.h"
#include "platform/failure.h"
#include "platform/file_replacement.h"
#include "platform/utf8_path.h"

namespace razezi {
namespace {

using Json = nlohmann::ordered_json;

// The text a driver's instrument name starts with when it replays a file; InstrumentFromName keeps
// what follows it as the file replayed.
constexpr std::string_view ReplayPrefix = "Replay of ";
constexpr std::int64_t MsPerDay = 86'400'000;
// From 30 December 1899 to 1 January 1970.
constexpr double UnixEpochDays = 25'569;

std::string_view KindName(SeriesInstrument::Kind kind) {
  switch (kind) {
    case SeriesInstrument::Kind::Virtual:
      return "virtual";
    case SeriesInstrument::Kind::Replay:
      return "replay";
    case SeriesInstrument::Kind::Driver:
      return "driver";
  }
  // Reached only by a value outside the three enumerators.
  return "virtual";
}

// JSON holds UTF-8 only, and a name need not be (a POSIX file name is any
// bytes but '/' and NUL): a byte that is no UTF-8 is written as U+FFFD.
std::string JsonText(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// A name as a description holds it.
std::string AsWritten(const std::string& text) {
  // Sends the name through the same dump with replacement that writing uses, so a name with bytes
  // that are no UTF-8 compares equal to the "record_file" a description holds for it.
  return Json::parse(JsonText(Json(text), -1)).get<std::string>();
}

// A single as the double its shortest text reads as, so that the JSON
// number is the one the settings file and `info` show.
double SingleAsWritten(float value) {
  // to_chars gives the shortest text that reads back as the same single; reading that text as a
  // double gives the double nearest it, so 0.1f is stored as 0.1 and not as 0.100000001490116.
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, value).ptr;
  double read = 0;
  std::from_chars(text, end, read);
  return read;
}

Json SpectrumJson(const std::optional<DescribedSpectrum>& spectrum) {
  // An absent spectrum is written as null, which SpectrumOf reads back as none.
  if (!spectrum) return nullptr;
  Json object;
  object["taken_utc"] = spectrum->takenUtc;
  object["scan_time_ms"] = spectrum->scanTimeMs;
  object["values_sha256"] = spectrum->valuesSha256;
  return object;
}

std::optional<DescribedSpectrum> SpectrumOf(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return DescribedSpectrum{value.at("taken_utc").get<std::string>(),
                           value.at("scan_time_ms").get<int>(),
                           value.at("values_sha256").get<std::string>()};
}

// "2026-12-17T19:28:32.123Z" back into milliseconds; nothing for any other
// text.
std::optional<std::int64_t> UtcMsOfText(const std::string& text) {
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  char zulu = 0;
  int length = 0;
  // All eight fields and the closing character must be read, with nothing after them (%n counts
  // the characters consumed) and exactly 24 characters in all.
  if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u.%3u%c%n", &year, &month, &day, &hour,
                  &minute, &second, &ms, &zulu, &length) != 8 ||
      zulu != 'Z' || static_cast<std::size_t>(length) != text.size() || text.size() != 24) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                            std::chrono::day{day}};
  // ok() rejects a month 13 or a day 31 in a 30-day month; the time fields are checked by hand,
  // and seconds stay below 60.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const auto since = sys_days(date).time_since_epoch() + hours(hour) + minutes(minute) +
                     seconds(second) + milliseconds(ms);
  const std::int64_t value = duration_cast<milliseconds>(since).count();
  // Writing the value again and comparing rejects every form that is not the writer's own, such as
  // a field read with a leading space or sign.
  return UtcText(value) == text ? std::optional(value) : std::nullopt;
}

SeriesEnding EndingOf(const std::string& name) {
  for (const SeriesEnding ending :
       {SeriesEnding::Completed, SeriesEnding::Stopped, SeriesEnding::Failed}) {
    // Names are compared through EndingName, so reading and writing share one spelling of each
    // ending.
    if (EndingName(ending) == name) return ending;
  }
  throw Failure("\"ended\" is \"" + name + "\", not completed, stopped or failed");
}

std::int64_t RequiredTime(const Json& object, const char* key) {
  const std::optional<std::int64_t> value = UtcMsOfText(object.at(key).get<std::string>());
  if (!value)
    throw Failure(std::string("\"") + key +
                  "\" is no UTC time of the form 2026-12-17T19:28:32.123Z");
  return *value;
}

SeriesDescription DescriptionOf(const Json& object, std::string_view recordName) {
  if (!object.is_object()) throw Failure("not a JSON object");
  // The format is checked before the version, so a file of another kind is reported as such and
  // not as a wrong version.
  if (!object.contains("format") || object.at("format") != DescriptionFormat) {
    throw Failure("not a recording's description (no \"format\": \"razezi-recording\")");
  }
  if (object.at("format_version") != DescriptionFormatVersion) {
    throw Failure("format version " + object.at("format_version").dump() + ", not " +
                  std::to_string(DescriptionFormatVersion));
  }
  SeriesDescription d;
  d.recordFile = object.at("record_file").get<std::string>();
  // The description must name the very file it sits beside, as AsWritten gives that name.
  if (d.recordFile != recordName) throw Failure("it describes another file, " + d.recordFile);
  d.programVersion = object.at("program_version").get<std::string>();
  d.startUtcMs = RequiredTime(object, "start_utc");
  const std::string offset = object.at("utc_offset").get<std::string>();
  int hours = 0, minutes = 0;
  char sign = 0;
  // The sign is applied to the sum of hours and minutes, so "-00:30" gives -30. Formatting the
  // result again rejects any text that is not the writer's own: "+01:60" gives 120 minutes, which
  // formats as "+02:00".
  if (std::sscanf(offset.c_str(), "%c%2d:%2d", &sign, &hours, &minutes) != 3 ||
      (sign != '+' && sign != '-') ||
      UtcOffsetText((sign == '-' ? -1 : 1) * (hours * 60 + minutes)) != offset) {
    throw Failure("\"utc_offset\" is no offset of the form +01:00");
  }
  d.utcOffsetMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
  d.timeZone = object.at("time_zone").get<std::string>();
  // Beside the abbreviation: null where the system named no zone, absent
  // from the descriptions written before it was.
  if (object.contains("time_zone_iana") && !object.at("time_zone_iana").is_null()) {
    d.timeZoneIana = object.at("time_zone_iana").get<std::string>();
  }
  const Json& instrument = object.at("instrument");
  const std::string kind = instrument.at("kind").get<std::string>();
  // A "virtual" instrument has no fields and keeps the default from SeriesDescription.
  if (kind == "replay") {
    d.instrument = {SeriesInstrument::Kind::Replay, instrument.at("file").get<std::string>(), {}};
  } else if (kind == "driver") {
    // A null file_version is read as empty, which is what DescriptionText writes as null.
    d.instrument = {SeriesInstrument::Kind::Driver, instrument.at("path").get<std::string>(),
                    instrument.at("file_version").is_null()
                        ? std::string()
                        : instrument.at("file_version").get<std::string>()};
  } else if (kind != "virtual") {
    throw Failure("\"instrument\" is of an unknown kind, " + kind);
  }
  d.scanTimeMs = object.at("scan_time_ms").get<int>();
  // The doubles written by SingleAsWritten narrow back to the singles they came from.
  d.coefficients = {object.at("c1").get<float>(), object.at("c2").get<float>(),
                    object.at("c3").get<float>()};
  d.episodesRequested = object.at("episodes_requested").get<std::uint32_t>();
  d.delayMs = object.at("delay_ms").get<std::uint32_t>();
  d.dark = SpectrumOf(object.at("dark"));
  d.reference = SpectrumOf(object.at("reference"));
  // "ended" marks a series that has ended; only then are the count, the ending and end_utc
  // required, and "failure" only for a failed one.
  if (object.contains("ended")) {
    SeriesOutcome outcome;
    outcome.records = object.at("records_written").get<std::uint64_t>();
    outcome.ending = EndingOf(object.at("ended").get<std::string>());
    if (outcome.ending == SeriesEnding::Failed) {
      outcome.failure = object.at("failure").get<std::string>();
    }
    outcome.endUtcMs = RequiredTime(object, "end_utc");
    d.outcome = outcome;
  }
  return d;
}

}  // namespace

SeriesInstrument InstrumentFromName(std::string_view instrumentName, std::string driverPath,
                                    std::string fileVersion) {
  // The prefix is tested first: "Replay of run.EP1" is a replay of "run.EP1", any other name that
  // is not empty is the virtual instrument, and no name at all is the maker's driver.
  if (instrumentName.starts_with(ReplayPrefix)) {
    return {SeriesInstrument::Kind::Replay,
            std::string(instrumentName.substr(ReplayPrefix.size())),
            {}};
  }
  if (!instrumentName.empty()) return {SeriesInstrument::Kind::Virtual, {}, {}};
  return {SeriesInstrument::Kind::Driver, std::move(driverPath), std::move(fileVersion)};
}

DescribedSpectrum DescribeSpectrum(const StoredSpectrum& spectrum) {
  std::vector<std::byte> bytes;
  // Each mean value is hashed as its eight bytes, low byte first, whatever the host's byte order,
  // so the same values give the same digest on any machine.
  bytes.reserve(spectrum.counts.mean.size() * sizeof(double));
  for (const double value : spectrum.counts.mean) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i, bits >>= 8) bytes.push_back(static_cast<std::byte>(bits & 0xff));
  }
  return {spectrum.settings.takenUtc, spectrum.settings.scanTimeMs, Sha256Hex(bytes)};
}

std::int64_t UtcMsOfLocalDays(double days, int utcOffsetMinutes) {
  // Example: days 25569.5 at offset +60 is 0.5 × 86,400,000 = 43,200,000 ms of local time, less
  // 3,600,000, giving 39,600,000.
  return std::llround((days - UnixEpochDays) * static_cast<double>(MsPerDay)) -
         std::int64_t{utcOffsetMinutes} * 60'000;
}

std::string UtcText(std::int64_t utcMs) {
  return UtcTimeText(std::chrono::system_clock::time_point(std::chrono::milliseconds(utcMs)));
}

std::string UtcOffsetText(int minutes) {
  char text[16];
  // The sign is taken before the absolute value is split, so -90 gives "-01:30" and 0 gives
  // "+00:00".
  std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                std::abs(minutes) % 60);
  return text;
}

std::string_view EndingName(SeriesEnding ending) {
  switch (ending) {
    case SeriesEnding::Completed:
      return "completed";
    case SeriesEnding::Stopped:
      return "stopped";
    case SeriesEnding::Failed:
      return "failed";
  }
  return "failed";
}

std::string InstrumentText(const SeriesInstrument& instrument) {
  switch (instrument.kind) {
    case SeriesInstrument::Kind::Virtual:
      return "virtual";
    case SeriesInstrument::Kind::Replay:
      return "replay of " + instrument.file;
    case SeriesInstrument::Kind::Driver:
      // A driver instrument read back with an empty path is described in words instead of as an
      // empty string.
      if (instrument.file.empty()) return "a driver library whose path is not known";
      return instrument.file + (instrument.fileVersion.empty()
                                    ? ""
                                    : " (file version " + instrument.fileVersion + ")");
  }
  return "virtual";
}

std::string DescriptionPathOf(std::string_view recordFile) {
  // The description's name is the record file's full name plus ".json": "run.EP1" gives
  // "run.EP1.json".
  return std::string(recordFile) + ".json";
}

std::string DescriptionText(const SeriesDescription& d) {
  // An ordered_json object keeps its keys in insertion order, so the file lists its fields in the
  // order they are set below.
  Json object;
  object["format"] = DescriptionFormat;
  object["format_version"] = DescriptionFormatVersion;
  object["program_version"] = d.programVersion;
  object["record_file"] = d.recordFile;
  object["start_utc"] = UtcText(d.startUtcMs);
  object["utc_offset"] = UtcOffsetText(d.utcOffsetMinutes);
  object["time_zone"] = d.timeZone;
  // An empty IANA name is written as null, which DescriptionOf reads back as empty.
  object["time_zone_iana"] = d.timeZoneIana.empty() ? Json(nullptr) : Json(d.timeZoneIana);
  Json instrument;
  instrument["kind"] = KindName(d.instrument.kind);
  if (d.instrument.kind == SeriesInstrument::Kind::Replay) instrument["file"] = d.instrument.file;
  if (d.instrument.kind == SeriesInstrument::Kind::Driver) {
    instrument["path"] = d.instrument.file;
    // Only Windows libraries carry a version resource.
    instrument["file_version"] =
        d.instrument.fileVersion.empty() ? Json(nullptr) : Json(d.instrument.fileVersion);
  }
  object["instrument"] = instrument;
  object["scan_time_ms"] = d.scanTimeMs;
  object["c1"] = SingleAsWritten(d.coefficients[0]);
  object["c2"] = SingleAsWritten(d.coefficients[1]);
  object["c3"] = SingleAsWritten(d.coefficients[2]);
  object["episodes_requested"] = d.episodesRequested;
  object["delay_ms"] = d.delayMs;
  object["dark"] = SpectrumJson(d.dark);
  object["reference"] = SpectrumJson(d.reference);
  if (d.outcome) {
    object["records_written"] = d.outcome->records;
    object["ended"] = EndingName(d.outcome->ending);
    if (d.outcome->ending == SeriesEnding::Failed) object["failure"] = d.outcome->failure;
    object["end_utc"] = UtcText(d.outcome->endUtcMs);
  }
  // Indented by two spaces, with any byte that is no UTF-8 replaced and a final line break.
  return JsonText(object, 2) + "\n";
}

void WriteDescription(std::string_view recordFile, const SeriesDescription& description) {
  const std::string path = DescriptionPathOf(recordFile);
  if (!ReplaceFileAtomically(PathFromUtf8(path), DescriptionText(description))) {
    throw Failure(path + ": the description cannot be written");
  }
}

DescriptionReading ReadDescription(std::string_view recordFile) {
  DescriptionReading reading;
  reading.path = DescriptionPathOf(recordFile);
  std::optional<std::string> text;
  try {
    // A file that cannot be read is Ignored with the reason; one that is not there yields no text
    // and the state stays Absent.
    text = ReadWholeFile(PathFromUtf8(reading.path));
  } catch (const Failure& failure) {
    reading.state = DescriptionReading::State::Ignored;
    reading.problem = failure.what();
    return reading;
  }
  if (!text) return reading;
  // Set before parsing, so every early return below reports Ignored.
  reading.state = DescriptionReading::State::Ignored;
  // The file name part of `recordFile`, passed through AsWritten so that it matches what the
  // writer stored for it.
  const std::string recordName =
      AsWritten(Utf8FromPath(PathFromUtf8(std::string(recordFile)).filename()));
  try {
    reading.description = DescriptionOf(Json::parse(*text), recordName);
  } catch (const Json::parse_error& failure) {
    reading.problem = std::string("not valid JSON: ") + failure.what();
    return reading;
  } catch (const Json::exception& failure) {
    reading.problem = std::string("a field is missing or of the wrong type: ") + failure.what();
    return reading;
  } catch (const Failure& failure) {
    reading.problem = failure.what();
    return reading;
  }
  // Read only when every check passed; the raw text is kept beside the parsed fields.
  reading.state = DescriptionReading::State::Read;
  reading.text = std::move(*text);
  return reading;
}

}  // namespace razezi
