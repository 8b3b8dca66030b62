// The description beside a record file: its SHA-256, the times counted
// across midnight, and what a reader trusts.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datafiles/episodic_format.h"
#include "datafiles/series_description.h"
#include "datafiles/sha256.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"

namespace razezi {
namespace {

// Hashes the bytes of text, without a terminator, so the empty string hashes zero bytes.
std::string Hex(std::string_view text) {
  return Sha256Hex(std::as_bytes(std::span(text.data(), text.size())));
}

// FIPS 180-4's examples, and the lengths around the padding's block end.
TEST(Sha256, GivesTheStandardDigests) {
  EXPECT_EQ(Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Hex("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopq"
                "klmnopqrlmnopqrsmnopqrstnopqrstu"),
            "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
  EXPECT_EQ(Hex(std::string(1'000'000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // 55 bytes is the longest message whose padding, a 0x80 byte plus the 8-byte length, still fits
  // one 64-byte block. At 56 bytes the padding spills into a second block, and 64 bytes fill a
  // block before any padding.
  EXPECT_EQ(Hex(std::string(55, 'a')),
            "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
  EXPECT_EQ(Hex(std::string(56, 'a')),
            "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
  EXPECT_EQ(Hex(std::string(64, 'a')),
            "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

TEST(Sha256, AddedInPiecesIsTheDigestOfTheWhole) {
  const std::string text(200, 'x');
  Sha256 hash;
  // The pieces are 7 bytes long, and 200 = 28 × 7 + 4, so the last piece holds 4 bytes. Since 64
  // is not a multiple of 7, pieces straddle each block end, which tests the buffering across add
  // calls.
  for (std::size_t at = 0; at < text.size(); at += 7) {
    const std::string piece = text.substr(at, 7);
    hash.add(std::as_bytes(std::span(piece.data(), piece.size())));
  }
  std::string hex;
  // finish gives the digest as bytes, and they are turned into hex here by hand, high nibble
  // first. That way the pieced-together hash is compared with Sha256Hex's text of the whole, and
  // both paths must agree.
  for (const std::uint8_t byte : hash.finish()) {
    constexpr char Digits[] = "0123456789abcdef";
    hex += Digits[byte >> 4];
    hex += Digits[byte & 15];
  }
  EXPECT_EQ(hex, Hex(text));
}

struct ElapsedCase {
  const char* name;
  std::uint32_t delayMs;
  std::vector<float> stamps;                 // the header's first
  std::vector<std::optional<double>> times;  // ms since the header record
};

void PrintTo(const ElapsedCase& c, std::ostream* os) { *os << c.name; }

class ElapsedTimes : public testing::TestWithParam<ElapsedCase> {};

// Each stamp goes through the same ElapsedTime in order, because next keeps state between calls:
// whether a stamp has passed midnight depends on the stamps before it. For example, in
// PastOneMidnight the stamp falls from 86,399,000 to 600, so one day is added and the result is
// 86,400,600.
TEST_P(ElapsedTimes, KeepRisingAcrossMidnight) {
  const ElapsedCase& c = GetParam();
  episodic::ElapsedTime elapsed(c.delayMs);
  std::vector<std::optional<double>> times;
  for (const float stamp : c.stamps) times.push_back(elapsed.next(stamp));
  EXPECT_EQ(times, c.times);
}

// One day in milliseconds: 24 × 3,600 × 1,000.
constexpr double Day = 86'400'000;

// In PastTwoMidnights the delay is half a day. The stamp falls from 43,200,100 to 200, which adds
// one day. It rises to 43,200,300 and stays in that day. It falls again to 400, which adds a
// second day. In DelayOfADayOrMore the stamps rise, yet each result still gains a day, so each
// result is about one more delay of 90,000,000 past the last.
INSTANTIATE_TEST_SUITE_P(
    Series, ElapsedTimes,
    testing::Values(ElapsedCase{"WithinADay", 0, {0, 100, 86'000'000}, {0, 100, 86'000'000}},
                    ElapsedCase{"PastOneMidnight",
                                1000,
                                {0, 86'399'000, 600, 1600},
                                {0, 86'399'000, Day + 600, Day + 1600}},
                    ElapsedCase{"PastTwoMidnights",
                                43'200'000,
                                {0, 43'200'100, 200, 43'200'300, 400},
                                {0, 43'200'100, Day + 200, Day + 43'200'300, 2 * Day + 400}},
                    // A whole day between records leaves the stamp where it was.
                    ElapsedCase{"DelayOfADayOrMore",
                                90'000'000,
                                {0, 3'600'100, 7'200'200},
                                {0, Day + 3'600'100, 2 * Day + 7'200'200}},
                    // A remainder just below a day rounds to a whole day in a single.
                    ElapsedCase{"StampOfAWholeDay", 0, {0, 86'400'000, 50}, {0, Day, Day + 50}},
                    ElapsedCase{"NoTimeOfDayCountsForNothing",
                                0,
                                {0, 5000, -1, 86'400'008, 1000},
                                {0, 5000, std::nullopt, std::nullopt, Day + 1000}}),
    [](const auto& info) { return info.param.name; });

// Every field is set away from its default, so a field lost on writing or reading shows up. The
// outcome stays empty, as it is before the series ends. The offset of -150 minutes is expected to
// print as -02:30.
SeriesDescription Example() {
  SeriesDescription d;
  d.programVersion = "1.2.3";
  d.recordFile = "run.EP1";
  d.startUtcMs = 1'797'536'400'123;  // 2026-12-17T19:40:00.123Z
  d.utcOffsetMinutes = -150;
  d.timeZone = "NDT";
  d.timeZoneIana = "America/St_Johns";
  d.instrument = InstrumentFromName("Replay of old.EP1");
  d.scanTimeMs = 50;
  d.coefficients = {0.1F, 3.2e-05F, 337.6F};
  d.episodesRequested = episodic::ContinuousEpisodes;
  d.delayMs = 250;
  d.dark = DescribedSpectrum{"2026-12-17T19:30:00.000Z", 50, std::string(64, 'a')};
  return d;
}

// writeText puts raw text where ReadDescription looks for the description of run.EP1. The tests
// below depend on that, so they can hand the reader damaged text.
class Descriptions : public testing::Test {
protected:
  std::string record() const { return Utf8FromPath(dir / "run.EP1"); }
  void writeText(const std::string& text) const {
    std::ofstream(dir / "run.EP1.json", std::ios::binary) << text;
  }

  test::TempDir dir;
};

// The two descriptions are compared through their text, so any field that does not survive writing
// and reading shows as a difference. The coefficients are also checked directly, as exact singles.
TEST_F(Descriptions, ReadBackAsWrittenBeforeAndAfterTheSeriesEnds) {
  SeriesDescription d = Example();
  WriteDescription(record(), d);
  DescriptionReading reading = ReadDescription(record());
  ASSERT_EQ(reading.state, DescriptionReading::State::Read) << reading.problem;
  EXPECT_EQ(DescriptionText(reading.description), DescriptionText(d));
  EXPECT_FALSE(reading.description.outcome);
  EXPECT_EQ(UtcText(reading.description.startUtcMs), "2026-12-17T19:40:00.123Z");
  EXPECT_EQ(reading.description.coefficients, d.coefficients) << "singles read back exactly";

  // A second write with an outcome replaces the first description. Reading it back must now give
  // the ending, the failure text and the rest of the outcome.
  d.outcome = SeriesOutcome{7, SeriesEnding::Failed, "disk full", d.startUtcMs + 5000};
  WriteDescription(record(), d);
  reading = ReadDescription(record());
  ASSERT_EQ(reading.state, DescriptionReading::State::Read) << reading.problem;
  EXPECT_EQ(DescriptionText(reading.description), DescriptionText(d));
  EXPECT_EQ(reading.description.outcome->failure, "disk full");
}

// Each field is matched as a substring with its ": " spacing. So the layout is pinned as well as
// the values, and a change in number formatting shows up.
TEST_F(Descriptions, HoldEveryFieldUnderItsName) {
  const std::string text = DescriptionText(Example());
  for (const char* field :
       {"\"format\": \"razezi-recording\"", "\"format_version\": 1",
        "\"program_version\": \"1.2.3\"", "\"record_file\": \"run.EP1\"",
        "\"start_utc\": \"2026-12-17T19:40:00.123Z\"", "\"utc_offset\": \"-02:30\"",
        "\"time_zone\": \"NDT\"", "\"time_zone_iana\": \"America/St_Johns\"",
        "\"kind\": \"replay\"", "\"file\": \"old.EP1\"", "\"scan_time_ms\": 50", "\"c1\": 0.1",
        "\"c2\": 3.2e-05", "\"c3\": 337.6", "\"episodes_requested\": 100000000",
        "\"delay_ms\": 250", "\"reference\": null",
        "\"taken_utc\": \"2026-12-17T19:30:00.000Z\""}) {
    EXPECT_NE(text.find(field), std::string::npos) << field << " in\n" << text;
  }
  EXPECT_EQ(text.find("ended"), std::string::npos) << "no end before the series ends";
}

// The zone's IANA name came after the abbreviation: a description written
// before it, or by a system that names no zone, is read all the same.
TEST_F(Descriptions, WithoutTheZonesIanaNameAreReadAsNamingNone) {
  // The Absent case erases from the line break before the field through one character after it.
  // Its length is at + field.size() + 1 minus the position of that line break. The check on
  // "America" makes sure no trace of the zone name is left in either case.
  const std::string named = DescriptionText(Example());
  const std::string field = "\"time_zone_iana\": \"America/St_Johns\"";
  const std::size_t at = named.find(field);
  ASSERT_NE(at, std::string::npos) << named;
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"Null", std::string(named).replace(at, field.size(), "\"time_zone_iana\": null")},
      // The field and the line break before it gone.
      {"Absent", std::string(named).erase(named.rfind('\n', at),
                                          at + field.size() + 1 - named.rfind('\n', at))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.text.find("America"), std::string::npos) << c.text;
    writeText(c.text);
    const DescriptionReading reading = ReadDescription(record());
    ASSERT_EQ(reading.state, DescriptionReading::State::Read) << reading.problem << "\n" << c.text;
    EXPECT_EQ(reading.description.timeZoneIana, "");
    EXPECT_EQ(reading.description.timeZone, "NDT");
  }
}

// A fresh folder holds no description, so the state is Absent, which is kept apart from Ignored.
TEST_F(Descriptions, WithoutOneTheReaderFindsNone) {
  EXPECT_EQ(ReadDescription(record()).state, DescriptionReading::State::Absent);
}

struct UntrustedCase {
  const char* name;
  std::string from;  // replaced in the example's text
  std::string to;
  const char* problem;
};

void PrintTo(const UntrustedCase& c, std::ostream* os) { *os << c.name; }

class UntrustedDescriptions : public Descriptions,
                              public testing::WithParamInterface<UntrustedCase> {};

// Only the first match of from is replaced. The assert makes sure the text held it, so a case
// cannot pass on an unchanged description. The problem is matched as a substring of the reader's
// reason.
TEST_P(UntrustedDescriptions, AreIgnoredWithTheReason) {
  const UntrustedCase& c = GetParam();
  std::string text = DescriptionText(Example());
  const std::size_t at = text.find(c.from);
  ASSERT_NE(at, std::string::npos) << c.from;
  text.replace(at, c.from.size(), c.to);
  writeText(text);

  const DescriptionReading reading = ReadDescription(record());
  EXPECT_EQ(reading.state, DescriptionReading::State::Ignored);
  EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
}

// CutShort leaves a value without its key, which breaks the JSON. NoObject turns the opening brace
// into an array that is never closed. FieldMissing removes the comma too, so the JSON stays valid
// and only the missing field is at fault.
INSTANTIATE_TEST_SUITE_P(
    Untrusted, UntrustedDescriptions,
    testing::Values(
        UntrustedCase{"CutShort", "\"delay_ms\"", "", "not valid JSON"},
        UntrustedCase{"AnotherFile", "\"run.EP1\"", "\"other.EP1\"",
                      "it describes another file, other.EP1"},
        UntrustedCase{"AnotherFormat", "razezi-recording", "something-else",
                      "not a recording's description"},
        UntrustedCase{"LaterVersion", "\"format_version\": 1", "\"format_version\": 2",
                      "format version 2, not 1"},
        UntrustedCase{"FieldMissing", "\"scan_time_ms\": 50,", "", "a field is missing"},
        UntrustedCase{"FieldOfAnotherType", "\"delay_ms\": 250", "\"delay_ms\": \"250\"",
                      "a field is missing or of the wrong type"},
        UntrustedCase{"NoTime", "2026-12-17T19:40:00.123Z", "2026-13-17T19:40:00.123Z",
                      "\"start_utc\" is no UTC time"},
        UntrustedCase{"NoObject", "{", "[{", "not valid JSON"}),
    [](const auto& info) { return info.param.name; });

TEST(LocalDays, GiveUtcWithTheZonesOffset) {
  // 1 January 2024 at noon local time, one hour east of UTC.
  EXPECT_EQ(UtcText(UtcMsOfLocalDays(45292.5, 60)), "2024-01-01T11:00:00.000Z");
  // One millisecond as a fraction of a day is 1/86,400,000. Local midnight at 5 h 30 min west of
  // UTC is 05:30 UTC, so the expected time is 05:30:00.001.
  EXPECT_EQ(UtcText(UtcMsOfLocalDays(45292.0 + 1.0 / 86'400'000, -330)),
            "2024-01-01T05:30:00.001Z");
  EXPECT_EQ(UtcOffsetText(-330), "-05:30");
}

// Three kinds of instrument are named here: a virtual one, a replay of a file, and a driver
// library given by path and file version. Each gets its own text.
TEST(Instruments, AreToldByWhatTheDriverSaysItDrives) {
  EXPECT_EQ(InstrumentText(InstrumentFromName("Virtual instrument")), "virtual");
  EXPECT_EQ(InstrumentText(InstrumentFromName("Replay of run.EP1")), "replay of run.EP1");
  EXPECT_EQ(InstrumentText(InstrumentFromName("", "C:\\hv\\hvdll.dll", "2.1.0.4")),
            "C:\\hv\\hvdll.dll (file version 2.1.0.4)");
}

}  // namespace
}  // namespace razezi
