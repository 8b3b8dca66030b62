#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/scan.h"

// The episodic record file, shared by the writer and every reader: a
// sequence of records of PixelCount little-endian singles, back to back from
// offset 0, with no header, trailer or padding. Record 0 is the header
// record; every later one is a data record.
namespace razezi::episodic {

inline constexpr std::size_t RecordBytes = PixelCount * sizeof(float);
static_assert(RecordBytes == 8204);

// The episode count that stands for a continuous series.
inline constexpr std::uint32_t ContinuousEpisodes = 100'000'000;
// Time stamps count milliseconds since the header record modulo one day.
inline constexpr std::uint32_t MsPerDay = 86'400'000;

// Slots of the header record. Slots FirstScanSlot to PixelCount - 1 hold the
// first recorded scan; in a data record every slot but 0 is a pixel.
enum HeaderSlot : int {
  TimeSlot = 0,          // 0.0 in the header; the time stamp in a data record
  EpisodeTotalSlot = 1,  // episodes requested
  ZeroSlot = 2,          // always 0.0
  OneSlot = 3,           // always 1.0
  DelaySlot = 4,         // delay between episodes in milliseconds
  StartSlot = 5,         // date-time the header was written
  C1Slot = 6,
  C2Slot = 7,
  C3Slot = 8,
  FirstScanSlot = 9,
};

// What a header record says about its series.
struct HeaderFields {
  std::uint32_t episodeTotal = 0;
  std::uint32_t delayMs = 0;
  double seriesStart = 0;  // days since 30 December 1899, local time
  float c1 = 0, c2 = 0, c3 = 0;
};

// A whole number as the file stores it: the nearest single, ties to even.
float WholeNumberValue(std::uint32_t value);

// A date-time in days since 30 December 1899 as the file stores it: the
// nearest single.
float DateTimeValue(double days);

// Milliseconds from `seriesStart` to `now` (both in days), rounded to the
// nearest whole number with ties to even, modulo one day; a negative
// difference (a clock set back) counts by its magnitude.
std::uint32_t TimeStampMs(double now, double seriesStart);

// Milliseconds since the header record, from the records' time stamps taken
// in file order from the header on. The stamps count modulo a day, so a
// stamp below the one before means a day has passed, and a delay of a day
// or more passes its whole days between every two records: the times keep
// rising across midnight.
class ElapsedTime {
public:
  explicit ElapsedTime(std::uint32_t delayMs) : leastStepDays_(delayMs / MsPerDay) {}
  // The next record's time; nothing for a stamp that is no time of day
  // (negative, beyond a day, not a number), which then counts for nothing.
  std::optional<double> next(float stamp);

private:
  std::uint32_t leastStepDays_;
  double previous_ = 0;
  bool started_ = false;
};

// Makes `record`, which holds the first recorded scan, the header record.
void FillHeader(Scan& record, const HeaderFields& fields);
// Makes `record`, which holds a scan, a data record taken at `now`.
void StampDataRecord(Scan& record, double now, double seriesStart);

// The fixed slots of a header record hold 0.0, 0.0 and 1.0 (slots 0, 2 and
// 3) whatever the series: a file whose first record does not is no
// recording, or not one the program began.
bool HasHeaderMarks(const Scan& header);

// The episode count of a header record as the conversion takes it: slot 1
// rounded to the nearest integer with halves to even, the low 32 bits of
// that when it lies outside the 32-bit range, 0 for NaN and infinities.
std::int32_t EpisodeCountOf(const Scan& header);

// The file's bytes of a record, and back. The file is little-endian whatever
// the machine.
void EncodeRecord(const Scan& record, std::byte* out);
void DecodeRecord(const std::byte* in, Scan& record);
// Singles read from the file straight into memory, put into the machine's
// byte order where they lie: nothing to do on a little-endian machine.
void SinglesFromFileOrder(float* values, std::size_t count);

// The base name of a series from the path chosen for it: the path less its
// last character when that is a digit 1 to 9.
std::string SeriesFileBase(std::string_view chosenPath);
// The record file of `channel` in a series: the base name followed by the
// channel number.
std::string ChannelFileName(std::string_view base, int channel);

}  // namespace razezi::episodic
