/*
 * Turns a series' values into the singles of its record file and back: whole numbers and
 * date-times rounded to singles, time stamps as milliseconds modulo a day, header fields put in
 * their slots, each record's singles as little-endian bytes. The writer fills the header record
 * once, then stamps each data record; readers check the header marks, take the episode count and
 * feed stamps in file order to an ElapsedTime.
 */
#include "datafiles/episodic_format.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace razezi::episodic {
namespace {

constexpr double MsPerDayValue = MsPerDay;

// Rounds to the nearest whole number, ties to even, whatever rounding mode
// the caller has set.
double RoundHalfEven(double value) {
  // Example: 2.5 gives lower 2 and fraction exactly 0.5, and 2 is even, so 2; 3.5 gives 4; 2.7
  // gives 3.
  const double lower = std::floor(value);
  const double fraction = value - lower;
  if (fraction > 0.5) return lower + 1;
  if (fraction < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

std::uint32_t LittleEndianWord(const std::byte* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

void PutLittleEndianWord(std::uint32_t word, std::byte* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::byte>(word >> (8 * i));
}

}  // namespace

float WholeNumberValue(std::uint32_t value) {
  // Through double, which holds every 32-bit value exactly, so that the one
  // rounding to single is the conversion's own: to nearest, ties to even.
  return static_cast<float>(static_cast<double>(value));
}

float DateTimeValue(double days) { return static_cast<float>(days); }

std::uint32_t TimeStampMs(double now, double seriesStart) {
  // Example: half a day plus 1.5 ms after the start gives 43 200 001.5 ms, rounded to the even 43
  // 200 002; a day and 1 ms gives 86 400 001, kept modulo the day as 1.
  const double elapsed = RoundHalfEven(std::fabs((now - seriesStart) * MsPerDayValue));
  if (!std::isfinite(elapsed)) return 0;
  return static_cast<std::uint32_t>(std::fmod(elapsed, MsPerDayValue));
}

std::optional<double> ElapsedTime::next(float stamp) {
  // The negated test also turns away NaN, which fails every comparison.
  if (!(stamp >= 0 && stamp <= MsPerDayValue)) return std::nullopt;
  double elapsed = stamp;
  if (started_) {
    // Each record lies at least leastStepDays_ whole days after the one before, so whole days are
    // added until the stamp reaches that. Example: previous 86 000 000, stamp 1 000, delay under a
    // day: ceil(85 999 000 / 86 400 000) = 1, giving 86 401 000.
    const double least = previous_ + leastStepDays_ * MsPerDayValue;
    elapsed += std::max(0.0, std::ceil((least - stamp) / MsPerDayValue)) * MsPerDayValue;
  }
  started_ = true;
  previous_ = elapsed;
  return elapsed;
}

void FillHeader(Scan& record, const HeaderFields& fields) {
  record[TimeSlot] = 0.0F;
  record[EpisodeTotalSlot] = WholeNumberValue(fields.episodeTotal);
  record[ZeroSlot] = 0.0F;
  record[OneSlot] = 1.0F;
  record[DelaySlot] = WholeNumberValue(fields.delayMs);
  record[StartSlot] = DateTimeValue(fields.seriesStart);
  record[C1Slot] = fields.c1;
  record[C2Slot] = fields.c2;
  record[C3Slot] = fields.c3;
}

void StampDataRecord(Scan& record, double now, double seriesStart) {
  record[TimeSlot] = WholeNumberValue(TimeStampMs(now, seriesStart));
}

bool HasHeaderMarks(const Scan& header) {
  return header[TimeSlot] == 0.0F && header[ZeroSlot] == 0.0F && header[OneSlot] == 1.0F;
}

std::int32_t EpisodeCountOf(const Scan& header) {
  const float slot = header[EpisodeTotalSlot];
  if (!std::isfinite(slot)) return 0;
  const double rounded = RoundHalfEven(slot);
  // From 2^63 on a single is a multiple of 2^40: its low 32 bits are zero.
  if (std::fabs(rounded) >= 0x1p63) return 0;
  // Below 2^63 the cast is defined; the unsigned casts keep the low 32 bits, so -1.0 gives -1 and
  // 2^32 + 512 gives 512.
  const auto wide = static_cast<std::int64_t>(rounded);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

// Byte by byte, which the compiler turns into plain copies on a
// little-endian machine.
void EncodeRecord(const Scan& record, std::byte* out) {
  for (std::size_t i = 0; i < record.size(); ++i) {
    // Each single's exact bits are kept, NaN payloads included, at byte 4 * i.
    PutLittleEndianWord(std::bit_cast<std::uint32_t>(record[i]), out + 4 * i);
  }
}

void DecodeRecord(const std::byte* in, Scan& record) {
  for (std::size_t i = 0; i < record.size(); ++i) {
    record[i] = std::bit_cast<float>(LittleEndianWord(in + 4 * i));
  }
}

void SinglesFromFileOrder(float* values, std::size_t count) {
  // On a little-endian machine the loop is discarded at compile time.
  if constexpr (std::endian::native != std::endian::little) {
    for (std::size_t i = 0; i < count; ++i) {
      values[i] =
          std::bit_cast<float>(LittleEndianWord(reinterpret_cast<const std::byte*>(values + i)));
    }
  }
}

std::string SeriesFileBase(std::string_view chosenPath) {
  // Example: "run1" gives "run", whose channel 2 is "run2"; "run0" stays as it is.
  if (!chosenPath.empty() && chosenPath.back() >= '1' && chosenPath.back() <= '9') {
    chosenPath.remove_suffix(1);
  }
  return std::string(chosenPath);
}

std::string ChannelFileName(std::string_view base, int channel) {
  return std::string(base) + std::to_string(channel);
}

}  // namespace razezi::episodic
