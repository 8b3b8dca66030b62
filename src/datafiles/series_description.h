#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "measurement/stored_spectrum.h"

// The description beside a record file, NAME + ".json": what the record
// format cannot hold (the exact start in UTC, the instrument, the scan time,
// the dark and reference in force, how the series ended), for whoever
// processes the recording later. The record file stays as it is.
namespace razezi {

inline constexpr std::string_view DescriptionFormat = "razezi-recording";
inline constexpr int DescriptionFormatVersion = 1;

// The instrument a series was recorded on.
struct SeriesInstrument {
  enum class Kind { Virtual, Replay, Driver };
  Kind kind = Kind::Virtual;
  std::string file;         // Replay: the file replayed; Driver: the library's full path
  std::string fileVersion;  // Driver, on Windows: from the library's version resource
};

// The instrument from what the driver says it drives ("Virtual instrument",
// "Replay of run.EP1"); a library that says nothing is the maker's, known by
// `driverPath` and `fileVersion`.
SeriesInstrument InstrumentFromName(std::string_view instrumentName, std::string driverPath = {},
                                    std::string fileVersion = {});

// A dark or reference as the description names it: enough to tell later
// whether one at hand is the one that was in force.
struct DescribedSpectrum {
  std::string takenUtc;
  int scanTimeMs = 0;
  std::string valuesSha256;  // of the mean values, as little-endian doubles

  friend bool operator==(const DescribedSpectrum&, const DescribedSpectrum&) = default;
};
DescribedSpectrum DescribeSpectrum(const StoredSpectrum& spectrum);

enum class SeriesEnding { Completed, Stopped, Failed };

struct SeriesOutcome {
  std::uint64_t records = 0;
  SeriesEnding ending = SeriesEnding::Completed;
  std::string failure;  // Failed: the message shown
  std::int64_t endUtcMs = 0;
};

struct SeriesDescription {
  std::string programVersion;
  std::string recordFile;       // the record file's name, without its folder
  std::int64_t startUtcMs = 0;  // since 1970-01-01T00:00:00Z: the header record's date-time
  int utcOffsetMinutes = 0;     // local time at the start less UTC
  std::string timeZone;         // the system's abbreviation ("NST"), which zones share
  std::string timeZoneIana;     // "America/St_Johns"; empty where the system names none
  SeriesInstrument instrument;
  int scanTimeMs = 0;
  std::array<float, 3> coefficients{};  // c1 to c3 of the channel recorded
  std::uint32_t episodesRequested = 0;  // ContinuousEpisodes for a continuous series
  std::uint32_t delayMs = 0;
  std::optional<DescribedSpectrum> dark;
  std::optional<DescribedSpectrum> reference;
  std::optional<SeriesOutcome> outcome;  // none until the series has ended
};

// Milliseconds since 1970 in UTC of a local date-time in days since 30
// December 1899 (the record file's dates) with the zone's offset then.
std::int64_t UtcMsOfLocalDays(double days, int utcOffsetMinutes);
// "2026-12-17T19:28:32.123Z".
std::string UtcText(std::int64_t utcMs);

std::string DescriptionPathOf(std::string_view recordFile);

// The description as its file holds it: one JSON object, ended by a line
// break.
std::string DescriptionText(const SeriesDescription& description);

// Puts the description beside `recordFile`, whole or not at all, in the
// place of one there. Raises Failure naming the file when it cannot.
void WriteDescription(std::string_view recordFile, const SeriesDescription& description);

// The description beside `recordFile` as a reader finds it. One that cannot
// be trusted (not JSON, another format, incomplete, naming another file) is
// ignored, and `problem` says why.
struct DescriptionReading {
  enum class State { Absent, Ignored, Read };
  State state = State::Absent;
  std::string path;
  std::string problem;
  SeriesDescription description;
  std::string text;  // the file as read, for whoever hands its fields on
};
DescriptionReading ReadDescription(std::string_view recordFile);

std::string_view EndingName(SeriesEnding ending);  // "completed", "stopped", "failed"
// "virtual", "replay of run.EP1", "/usr/lib/hvdll.so (file version 1.2.0.0)".
std::string InstrumentText(const SeriesInstrument& instrument);
// "+01:00".
std::string UtcOffsetText(int minutes);

}  // namespace razezi
