/*
 * Tests the episodic format's conversions into singles and its record layout: rounding of whole
 * numbers, time stamps and date-times, which header slots hold which fields, how an episode count
 * is read back from a header, the little-endian byte order of encoded records, and how channel
 * file names are built. Most tests run a table of cases through one function and tag each failure
 * with the case's name or value.
 */
#include "datafiles/episodic_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "scripted_platform.h"

namespace razezi::episodic {
namespace {

using test::VirtualClock;

// Times here are days held as doubles, so an hour is 1/24 of a day.
constexpr double Hour = 1.0 / 24;
// A millisecond as a fraction of a day, so 100 * Ms is a tenth of a second.
constexpr double Ms = 1.0 / 86'400'000;

TEST(EpisodicFormat, WholeNumbersAreTheNearestSingleWithTiesToEven) {
  const struct {
    std::uint32_t value;
    float stored;
  } cases[] = {
      {2, 2.0F},
      {ContinuousEpisodes, 100'000'000.0F},  // exact
      {16'777'216, 16'777'216.0F},           // 2^24, the last of the exact run
      {16'777'217, 16'777'216.0F},           // a tie: down to the even significand
      {16'777'219, 16'777'220.0F},           // a tie: up to the even significand
      {4'294'967'295U, 4'294'967'296.0F},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WholeNumberValue(c.value), c.stored) << c.value;
  }
}

// Whole days drop out: 25 hours on leaves one hour, 3,600,000 ms.
TEST(EpisodicFormat, TimeStampsCountMillisecondsModuloOneDay) {
  const double start = VirtualClock::At(2024, 3, 1, 8);
  const struct {
    const char* name;
    double now;
    std::uint32_t ms;
  } cases[] = {
      {"at the header", start, 0},
      {"a scan later", start + 100 * Ms, 100},
      {"25 hours later", start + 25 * Hour, 3'600'000},
      {"the clock set back a second", start - 1000 * Ms, 1000},
      {"just before a whole day", start + 24 * Hour - Ms, 86'399'999},
      // 1/2048 of a day is 42187.5 ms, 3/2048 126562.5 ms: exact in days,
      // so only the ties to even decide.
      {"a half millisecond, up to even", start + 1.0 / 2048, 42'188},
      {"a half millisecond, down to even", start + 3.0 / 2048, 126'562},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeStampMs(c.now, start), c.ms) << c.name;
  }
}

// Singles of these dates lie 1/256 of a day apart. The nearest one, not the
// one below: cutting the digits off would date a series up to 337.5 s early.
TEST(EpisodicFormat, DateTimesAreTheNearestSingleAboveAsWellAsBelow) {
  // 45292.5 lies between 2^15 and 2^16, where a single's 24-bit significand leaves steps of 2^15 /
  // 2^23 = 1/256 day, and 86400 / 256 gives the 337.5 s.
  constexpr double Step = 1.0 / 256;
  const struct {
    const char* name;
    double days;
    float stored;
  } cases[] = {
      {"noon of 1 January 2024", 45292.5, 45292.5F},
      {"a quarter step on: down", 45292.5 + Step / 4, 45292.5F},
      {"three quarters on: up", 45292.5 + 3 * Step / 4, 45292.50390625F},
      {"a millisecond before the next step: up", 45292.5 + Step - Ms, 45292.50390625F},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeValue(c.days), c.stored) << c.name;
  }
}

TEST(EpisodicFormat, ADataRecordFiveHoursOnCarriesAnEvenNumberOfMilliseconds) {
  const double start = VirtualClock::At(2024, 3, 1, 8);
  for (int extra = 0; extra < 8; ++extra) {
    Scan record{};
    StampDataRecord(record, start + 5 * Hour + extra * Ms, start);
    // Five hours is 18,000,000 ms, above 2^24, where singles lie 2 apart, so an odd millisecond
    // count is stored as an even one.
    EXPECT_EQ(std::fmod(record[TimeSlot], 2.0F), 0.0F) << extra;
    EXPECT_NEAR(record[TimeSlot], 18'000'000.0F + extra, 1.0F);
  }
}

TEST(EpisodicFormat, TheHeaderRecordHoldsItsFieldsInSlotsZeroToEight) {
  Scan record{};
  // The slots from FirstScanSlot on keep these sevens only if FillHeader writes no slot past
  // eight.
  record.fill(7.0F);  // the first scan
  FillHeader(record, {2, 120'500, VirtualClock::At(2024, 1, 1, 12), 0.34536F, 0.000032F, 337.6F});

  // Noon of 1 January 2024 is 45292.5 days in slot 5, exact in a single.
  const std::array<float, 9> expected = {0.0F,     2.0F,     0.0F,      1.0F,  120'500.0F,
                                         45292.5F, 0.34536F, 0.000032F, 337.6F};
  for (std::size_t slot = 0; slot < expected.size(); ++slot) {
    EXPECT_EQ(record[slot], expected[slot]) << "slot " << slot;
  }
  EXPECT_EQ(record[FirstScanSlot], 7.0F);
  EXPECT_EQ(record[PixelCount - 1], 7.0F);
}

TEST(EpisodicFormat, TheEpisodeCountOfAHeaderRoundsHalvesToEvenAndKeepsTheLow32Bits) {
  constexpr float Inf = std::numeric_limits<float>::infinity();
  const struct {
    float slot;
    std::int32_t count;
  } cases[] = {
      {3.0F, 3},
      {2.5F, 2},
      {3.5F, 4},
      {-2.5F, -2},
      {-7.0F, -7},
      {1e10F, 1'410'065'408},  // 10^10 - 2 * 2^32
      {3e9F, -1'294'967'296},  // beyond the signed range: its bits as they fall
      {1e30F, 0},              // a multiple of 2^32
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {Inf, 0},
      {-Inf, 0},
  };
  for (const auto& c : cases) {
    // Every other slot is zero, so the count depends on the episode-total slot alone.
    Scan header{};
    header[EpisodeTotalSlot] = c.slot;
    EXPECT_EQ(EpisodeCountOf(header), c.count) << c.slot;
  }
}

TEST(EpisodicFormat, RecordsAreLittleEndianSinglesBackToBack) {
  Scan record{};
  for (int i = 0; i < PixelCount; ++i) record[static_cast<std::size_t>(i)] = static_cast<float>(i);
  record[1] = 1.0F;
  record[2] = -2.0F;

  std::array<std::byte, RecordBytes> bytes{};
  // Pixel 1 starts at byte 4; little-endian puts 0x3F800000's low byte first, giving 00 00 80 3F,
  // and -2.0 in pixel 2 ends with 0xC0 at byte 11.
  EncodeRecord(record, bytes.data());
  const auto at = [&](std::size_t i) { return std::to_integer<int>(bytes[i]); };
  EXPECT_EQ(at(4), 0x00);  // 1.0 is 0x3F800000
  EXPECT_EQ(at(6), 0x80);
  EXPECT_EQ(at(7), 0x3F);
  EXPECT_EQ(at(11), 0xC0);  // -2.0 is 0xC0000000

  Scan back{};
  // Decoding must give back every pixel bit for bit.
  DecodeRecord(bytes.data(), back);
  EXPECT_EQ(back, record);
}

TEST(EpisodicFormat, FileNamesDropAFinalDigitOneToNineAndAppendTheChannel) {
  const struct {
    const char* chosen;
    const char* file;
  } cases[] = {
      {"/data/run.EP1", "/data/run.EP1"},  {"/data/run.EP3", "/data/run.EP1"},
      {"/data/run.EP9", "/data/run.EP1"},  {"/data/run.EP0", "/data/run.EP01"},
      {"/data/run.dat", "/data/run.dat1"}, {"/data/run.EP", "/data/run.EP1"},
  };
  // A final 1 to 9 is dropped before the channel is appended, but a final 0 stays, so run.EP0
  // becomes run.EP01.
  for (const auto& c : cases) {
    EXPECT_EQ(ChannelFileName(SeriesFileBase(c.chosen), 1), c.file) << c.chosen;
  }
}

}  // namespace
}  // namespace razezi::episodic
