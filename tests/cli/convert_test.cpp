// razezi-ep convert and info as a user runs them: the real binary on record
// files made in the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "conversion_fixtures.h"
#include "datafiles/episodic_format.h"
#include "datafiles/series_description.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"
#include "tool_process.h"

namespace razezi::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The time bound that run() passes to RunToEnd on every invocation of the tool in this file: one
// minute per command.
constexpr auto EndBound = 60s;

// The worked example of Convert EP: three episodes on the default
// coefficients, started at noon on 1 January 2024 with a delay of 100 ms.
std::vector<Scan> ExampleRecords(float episodeCount = 3) {
  // A header and two data records. Slot 0 of a data record is its time stamp in milliseconds:
  // ReferenceCsv divides it by 1000, so 1100 and 2200 become the CSV header cells 1.1 and 2.2.
  std::vector<Scan> records = {HeaderRecord(episodeCount), DataRecord(1, 1100),
                               DataRecord(2, 2200)};
  episodic::FillHeader(records[0], {.episodeTotal = 3,
                                    .delayMs = 100,
                                    .seriesStart = 45292.5,
                                    .c1 = 0.34536F,
                                    .c2 = 0.000032F,
                                    .c3 = 337.6F});
  records[0][episodic::EpisodeTotalSlot] = episodeCount;
  // Pixels 1 and 2 get values told apart by record. The CSV test expects row
  // "1,337.9454,,812,820": pixel 1 of record 1 is 812 and of record 2 is 820.
  records[1][1] = 812;
  records[1][2] = 815;
  records[2][1] = 820;
  records[2][2] = 818;
  return records;
}

// std::to_chars without a precision gives the shortest text that reads back as the same float. So
// 0.1F prints as "0.1", not its longer decimal expansion, NaN prints as "nan", and 32 characters
// hold any float.
std::string Shortest(float value) {
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// The comma-separated table of `records` from record `first` of the file on,
// every one taken over: measurements only, so the time stamps (in the
// header row) leave pixel 0's cells empty, and the header record's fields
// its cells of pixels 1 to 8.
std::string ReferenceCsv(const std::vector<Scan>& records, const Calibration& cal,
                         std::size_t first = 0) {
  // First row: the pixel and wavelength headings, then one time stamp per record in seconds. The
  // header record's slot 0 gives the "0" seen in "pixel,wavelength_nm,0,1.1,2.2".
  std::string csv = "pixel,wavelength_nm";
  for (std::size_t r = first; r < records.size(); ++r) {
    char text[32];
    csv += ',';
    // Dividing by 1000.0 makes a double, so to_chars prints the shortest double text: 1100 ms
    // gives "1.1" and 86401500 gives "86401.5".
    csv.append(text, std::to_chars(text, text + sizeof text, records[r][0] / 1000.0).ptr);
  }
  // Rows end in CRLF, which HeaderRow relies on when it cuts at the first '\r'.
  csv += "\r\n";
  for (int i = 0; i < PixelCount; ++i) {
    csv += std::to_string(i) + "," + Shortest(Wavelength(cal, i, 1));
    for (std::size_t r = first; r < records.size(); ++r) {
      // Pixel 0 is the time stamp and never a value. The header record (vector index 0, whatever
      // `first` is) contributes only pixels from FirstScanSlot on, because its lower slots hold
      // header fields. Data records contribute pixels 1 and up.
      const bool measured = i >= episodic::FirstScanSlot || (i > 0 && r > 0);
      // An unmeasured cell stays empty between commas: pixel 0 with three records gives
      // "0,337.6,,,".
      csv += "," + (measured ? Shortest(records[r][i]) : "");
    }
    csv += "\r\n";
  }
  return csv;
}

// What a command printed, line by line.
std::vector<std::string> Printed(const std::string& text) {
  // Splits on '\n' only. A final newline adds no empty line, and text after the last newline still
  // counts: "a\nb" and "a\nb\n" both give two lines. Tests use the count to require exactly one
  // line of complaint.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Each test gets a fresh TempDir. Files are written and read there by relative name, and the tool
// is started with that directory as its first argument, so "run.EP1" on the command line finds the
// file written here.
class ConvertTool : public testing::Test {
protected:
  Finished run(std::vector<std::string> arguments) {
    // Every run shares the EndBound time limit; a test's arguments are the whole command line
    // after the binary.
    return RunToEnd(dir.path(), ToolOptions{std::move(arguments), {}, {}, false}, EndBound);
  }
  // Returns the name it was given, so a call can serve as both the write and the argument. Names
  // are UTF-8 and pass through PathFromUtf8 before joining the directory.
  std::string write(const std::string& name, std::string_view bytes) const {
    WriteFile(dir / PathFromUtf8(name), bytes);
    return name;
  }
  bool exists(const std::string& name) const {
    return std::filesystem::exists(dir / PathFromUtf8(name));
  }

  TempDir dir;
};

// skip is the text handed to --skip, while skipCount is the number ReferencePasses needs to build
// the expected table. err defaults to empty, so only cases that expect a complaint set it.
struct SkipCase {
  const char* name;
  std::string skip;
  std::int32_t skipCount;
  const char* report;
  const char* err = "";
};

// Names each parameterised case by its name field in gtest output instead of a byte dump.
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class ConvertToolText : public ConvertTool, public testing::WithParamInterface<SkipCase> {};

TEST_P(ConvertToolText, WritesTheTableOfTheMenuCommand) {
  const SkipCase& c = GetParam();
  // The 100 trailing bytes of '\1' form a piece shorter than a record after the last whole one.
  // The expected table is still ReferencePasses of the same bytes.
  const std::string bytes = FileBytes(ExampleRecords(), std::string(100, '\1'));
  write("run.EP1", bytes);

  const Finished done = run({"convert", "run.EP1", "--skip", c.skip});

  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, std::string(c.report) + "\n");
  EXPECT_EQ(done.err, c.err);
  // ReadFile yields an optional, so a missing output file fails this comparison instead of
  // matching an empty table.
  EXPECT_EQ(ReadFile(dir / "run.EP1x"),
            ReferencePasses(bytes, c.skipCount, 3, DefaultCoefficients(), '.'));
}

// A negative skip reports all 3 episodes, as zero does. Skips of 3 and 7 leave no records: the run
// still exits 0 and writes the table, and stderr carries one warning that names the count of
// records.
INSTANTIATE_TEST_SUITE_P(
    Skips, ConvertToolText,
    testing::Values(SkipCase{"Zero", "0", 0, "Spectral episodes = 3"},
                    SkipCase{"One", "1", 1, "Spectral episodes = 2"},
                    SkipCase{"Negative", "-1", -1, "Spectral episodes = 3"},
                    // A table of empty lines used to pass unremarked.
                    SkipCase{"FaultGuardBeyond", "7", 7, "Spectral episodes = 0",
                             "razezi-ep convert: run.EP1: --skip 7 leaves "
                             "none of its 3 records: the table holds empty "
                             "lines\n"},
                    SkipCase{"FaultGuardEveryRecord", "3", 3, "Spectral episodes = 0",
                             "razezi-ep convert: run.EP1: --skip 3 leaves "
                             "none of its 3 records: the table holds empty "
                             "lines\n"}));

TEST_F(ConvertTool, CsvHoldsShortestSinglesUnderTimeStampsInSecondsAndNoHeaderFieldsAsValues) {
  std::vector<Scan> records = ExampleRecords();
  // Record 2's pixels 5 to 8 get NaN, negative infinity, the smallest subnormal single (2^-149)
  // and 0.1. Together they check that each is printed by the shortest-text rule ReferenceCsv
  // applies.
  records[2][5] = std::numeric_limits<float>::quiet_NaN();
  records[2][6] = -std::numeric_limits<float>::infinity();
  records[2][7] = 0x1p-149F;
  records[2][8] = 0.1F;
  write("run.EP1", FileBytes(records));

  const Finished done = run({"convert", "--csv", "run.EP1"});

  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, "Spectral episodes = 3\n");
  // --csv replaces the text table: only run.EP1.csv is written.
  EXPECT_FALSE(exists("run.EP1x"));
  const std::string csv = ReadFile(dir / "run.EP1.csv").value_or("");
  const std::vector<std::string> lines = Lines(csv);
  // 2052 rows: one header row, then one row per pixel, 0 to 2050.
  ASSERT_EQ(lines.size(), 2052u);
  EXPECT_EQ(lines[0], "pixel,wavelength_nm,0,1.1,2.2");
  // Pixel 0's wavelength is c3 itself, and all its cells are empty because pixel 0 holds time
  // stamps.
  EXPECT_EQ(lines[1], "0,337.6,,,");
  EXPECT_EQ(lines[2], "1,337.9454,,812,820");
  EXPECT_EQ(lines[6], "5,339.3276,,1005,nan");
  EXPECT_EQ(lines[9], "8,340.36493,,1008,0.1");
  EXPECT_THAT(lines[10], testing::EndsWith(",509,1009,2009")) << "the first scan's pixels stay";
  EXPECT_EQ(csv, ReferenceCsv(records, DefaultCoefficients()));
}

// The header record's fields are no values in any column the converter
// formats: the first of a table wider than one run of records, and none
// when the header record is skipped.
TEST_F(ConvertTool, CsvLeavesHeaderFieldsAndTimeStampsOutOfEveryColumn) {
  // 150 records: a header, then data records stamped 1000 ms apart (r seconds for record r).
  std::vector<Scan> records = {HeaderRecord(150)};
  for (int r = 1; r < 150; ++r) records.push_back(DataRecord(r, 1000.0F * r));
  write("run.EP1", FileBytes(records));

  // Skip 0 keeps the header record as the first column; skip 1 drops it, and ReferenceCsv starts
  // from index 1 to match.
  for (const int skip : {0, 1}) {
    SCOPED_TRACE(skip);
    const Finished done = run({"convert", "--csv", "--skip", std::to_string(skip), "run.EP1"});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(ReadFile(dir / "run.EP1.csv").value_or(""),
              ReferenceCsv(records, DefaultCoefficients(), static_cast<std::size_t>(skip)));
  }
}

TEST_F(ConvertTool, SeveralFilesAreReportedInTheOrderGivenAndFailuresOnStderr) {
  const std::string a = FileBytes(ExampleRecords());
  // ExampleRecords(2) without its last record is a header plus one data record. The report counts
  // the records converted, 2 here, as it counts 3 for file a.
  std::vector<Scan> shorter = ExampleRecords(2);
  shorter.pop_back();
  const std::string b = FileBytes(shorter);
  write("a.EP1", a);
  write("b.EP1", b);

  // The missing file sits between two good ones. The good ones are still converted and reported in
  // argument order, each prefixed by its name, and the missing one makes the exit status 1.
  const Finished done = run({"convert", "a.EP1", "missing.EP1", "b.EP1"});

  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.out, "a.EP1: Spectral episodes = 3\nb.EP1: Spectral episodes = 2\n");
  EXPECT_EQ(done.err, "razezi-ep convert: missing.EP1: File not found\n");
  EXPECT_EQ(ReadFile(dir / "a.EP1x"), ReferencePasses(a, 0, 3, DefaultCoefficients(), '.'));
  EXPECT_EQ(ReadFile(dir / "b.EP1x"), ReferencePasses(b, 0, 2, DefaultCoefficients(), '.'));
}

struct BadInputCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  const char* complaint;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class ConvertToolRefuses : public ConvertTool, public testing::WithParamInterface<BadInputCase> {};

TEST_P(ConvertToolRefuses, WithOneLineAndNoOutput) {
  const BadInputCase& c = GetParam();
  // Every case builds all bad inputs, so each case also proves that no output appears for any of
  // them. RecordSize - 1 bytes is one short of a record: the expected "8203 bytes" makes
  // RecordSize 8204.
  write("short.EP1", std::string(RecordSize - 1, '\0'));
  std::vector<Scan> records = ExampleRecords();
  // A c3 of 169.9 is the value the shown cases expect to fail the coefficient check.
  records[0][episodic::C3Slot] = 169.9F;
  write("c3.EP1", FileBytes(records));
  write("run.EP1", FileBytes(ExampleRecords()));
  write("text.EP1", std::string(RecordSize, 'T'));
  // folder.EP1 is a directory with a record file's name; gone.EP1 is never created.
  std::filesystem::create_directory(dir / "folder.EP1");

  const Finished done = run(c.arguments);

  EXPECT_EQ(done.status, c.status);
  EXPECT_EQ(done.out, "");
  EXPECT_THAT(done.err, HasSubstr(c.complaint));
  // One line of stderr: the complaint, with no usage text or second message.
  EXPECT_EQ(Printed(done.err).size(), 1u) << done.err;
  for (const char* output :
       {"short.EP1x", "c3.EP1x", "run.EP1x", "text.EP1x", "folder.EP1x", "gone.EP1x"}) {
    EXPECT_FALSE(exists(output)) << output;
  }
}

// Status 2 marks a command line the tool refuses before reading any file; status 1 marks a file it
// could not convert or describe.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ConvertToolRefuses,
    testing::Values(
        BadInputCase{"MissingFile", {"convert", "gone.EP1"}, 1, "gone.EP1: File not found"},
        BadInputCase{"ShorterThanARecord",
                     {"convert", "short.EP1"},
                     1,
                     "short.EP1: not an episodic record file: 8203 bytes"},
        BadInputCase{"Folder", {"convert", "folder.EP1"}, 1, "folder.EP1: a folder"},
        BadInputCase{"CoefficientsFailTheCheck",
                     {"convert", "--csv", "c3.EP1"},
                     1,
                     "c3.EP1: Spectro coefficient failure"},
        // Text whose first record lacks the header's 0, 0 and 1.
        BadInputCase{"NotARecordFile",
                     {"convert", "text.EP1"},
                     1,
                     "text.EP1: not an episodic record file: slots 0, 2 and 3 of its first record "
                     "hold 3647791431680, 3647791431680 and 3647791431680, where a header record "
                     "holds 0, 0 and 1"},
        BadInputCase{"CoefficientsGivenFailTheCheck",
                     {"convert", "run.EP1", "--coefficients", "0.34536,0,337.6"},
                     1,
                     "run.EP1: Spectro coefficient failure"},
        BadInputCase{"CoefficientsNotThree",
                     {"convert", "run.EP1", "--coefficients", "0.34536,0.000032"},
                     2,
                     "--coefficients takes three numbers"},
        BadInputCase{"CoefficientsNotNumbers",
                     {"convert", "run.EP1", "--coefficients=0.3,nan,400"},
                     2,
                     "--coefficients takes three numbers"},
        BadInputCase{"CoefficientsWithoutValue",
                     {"convert", "run.EP1", "--coefficients"},
                     2,
                     "--coefficients needs"},
        BadInputCase{"SkipNotAWholeNumber",
                     {"convert", "run.EP1", "--skip", "1.5"},
                     2,
                     "--skip takes a whole number"},
        BadInputCase{"SkipBeyond32Bits",
                     {"convert", "run.EP1", "--skip=2147483648"},
                     2,
                     "--skip takes a whole number"},
        BadInputCase{"SkipWithoutValue", {"convert", "run.EP1", "--skip"}, 2, "--skip needs"},
        BadInputCase{"NoFile", {"convert", "--csv"}, 2, "no FILE"},
        BadInputCase{"UnknownOption", {"convert", "run.EP1", "--fast"}, 2, "'--fast'"},
        BadInputCase{"InfoOfAFileShorterThanARecord",
                     {"info", "short.EP1"},
                     1,
                     "short.EP1: not an episodic record file"},
        BadInputCase{"InfoOfATextFile",
                     {"info", "text.EP1"},
                     1,
                     "text.EP1: not an episodic record file: slots 0, 2 and 3"},
        BadInputCase{"InfoOfTwoFiles", {"info", "run.EP1", "c3.EP1"}, 2, "one FILE only"}));

// As answering No in Convert EP and entering coefficients: the table has the
// wavelengths of those given, for a file whose own fail the check and for
// one whose first record is no header record (its slot 1 still counts).
TEST_F(ConvertTool, CoefficientsGivenReplaceThoseOfTheHeader) {
  std::vector<Scan> failing = ExampleRecords();
  failing[0][episodic::C3Slot] = 169.9F;
  // Three data records and no header record. With coefficients given, they still convert to 3
  // episodes.
  const std::vector<Scan> headerless = {DataRecord(1, 500), DataRecord(2, 1500),
                                        DataRecord(3, 2500)};
  Calibration given;
  // Only element 1 of each coefficient array is set. These are the values typed on the command
  // line as "0.5,-1e-4,400.25", so the expected table uses exactly them.
  given.CalC1[1] = 0.5F;
  given.CalC2[1] = -0.0001F;
  given.CalC3[1] = 400.25F;
  for (const auto& [name, records] :
       {std::pair{"c3.EP1", failing}, std::pair{"headerless.EP1", headerless}}) {
    SCOPED_TRACE(name);
    const std::string bytes = FileBytes(records);
    write(name, bytes);

    const Finished done = run({"convert", name, "--coefficients", "0.5,-1e-4,400.25"});

    EXPECT_EQ(done.status, 0) << done.err;
    const std::string table = ReadFile(dir / PathFromUtf8(std::string(name) + "x")).value_or("");
    EXPECT_EQ(table, ReferencePasses(bytes, 0, 3, given, '.'));
    // A wrong paste shows at once: the table's first and last wavelengths.
    const std::vector<std::string> lines = Lines(table);
    // The text table has one line per pixel, 0 to 2050, with no header row.
    ASSERT_EQ(lines.size(), 2051u);
    // A line's first field after its leading spaces, which the output names as the wavelength of
    // that pixel.
    const auto wavelength = [](const std::string& line) {
      const std::size_t start = line.find_first_not_of(' ');
      return line.substr(start, line.find(' ', start) - start);
    };
    EXPECT_EQ(done.out, "Wavelengths by these coefficients: " + wavelength(lines.front()) +
                            " nm (pixel 0) to " + wavelength(lines.back()) +
                            " nm (pixel 2050)\nSpectral episodes = 3\n");
  }
}

// 64-bit FNV-1a of a file's bytes.
std::uint64_t Digest(std::string_view bytes) {
  // The 64-bit FNV offset basis and FNV prime. Each byte is XORed in before the multiply, as
  // FNV-1a requires. Bytes are taken as unsigned so the result does not depend on whether char is
  // signed.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The worked example's header over data records of singles of every kind,
// from a generator whose sequence the language fixes: the same file on
// every system.
std::string SinglesOfEveryKind() {
  // The header comes from ExampleRecords(4), so 4 episodes are requested and the file holds
  // exactly 4 records.
  std::vector<Scan> records = {ExampleRecords(4).front()};
  // std::mt19937's output for a given seed is fixed by the C++ standard, unlike
  // std::uniform_*_distribution. That is why raw bits() calls are used.
  std::mt19937 bits(2051);
  for (int r = 1; r <= 3; ++r) {
    Scan record = DataRecord(r, 1100.0F * static_cast<float>(r));
    for (int i = 1; i < PixelCount; ++i)
      record[i] = std::bit_cast<float>(static_cast<std::uint32_t>(bits()));
    records.push_back(record);
  }
  return FileBytes(records);
}

// The tables are files other programs read: Linux and Windows must write
// the same bytes. The digests were taken from the Linux build's tables.
TEST_F(ConvertTool, TablesAreTheSameToTheByteOnEverySystem) {
  struct Case {
    std::vector<std::string> arguments;
    const char* table;
    std::size_t size;
    std::uint64_t digest;
  };
  const std::string bytes = SinglesOfEveryKind();
  for (const Case& c :
       {Case{{"convert", "run.EP1"}, "run.EP1x", 121966, 0x041BD455A9FB665C},
        Case{{"convert", "--csv", "run.EP1"}, "run.EP1.csv", 123383, 0xCE2C4B4190EA855F}}) {
    // Rewritten in each pass so the second command reads the same input as the first.
    write("run.EP1", bytes);
    const Finished done = run(c.arguments);
    ASSERT_EQ(done.status, 0) << done.err;
    const std::string table = ReadFile(dir / PathFromUtf8(c.table)).value_or("");
    EXPECT_EQ(table.size(), c.size) << c.table;
    // On a mismatch the message prints the actual digest in hex beside the table name.
    EXPECT_EQ(Digest(table), c.digest) << c.table << std::hex << " digest " << Digest(table);
  }
}

TEST_F(ConvertTool, InfoDescribesASeriesStoppedEarlyWithATornEnd) {
  std::vector<Scan> records = ExampleRecords(5);
  // 3 whole records of 8204 bytes plus a 100-byte tail make the 24712 bytes reported. 5 episodes
  // requested over 3 records gives "stopped early".
  write("run.EP1", FileBytes(records, std::string(100, '\0')));

  const Finished done = run({"info", "run.EP1"});

  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.err, "");
  // 169 s is 168.75 rounded. 45292.5 lies between 2^15 and 2^16, so as a single its spacing is
  // 2^-8 days, and half of that is 2^-9 days, 86400 / 512 = 168.75 s. First to last is 2200 ms
  // less the header's stamp of 0.
  EXPECT_EQ(done.out,
            "run.EP1: episodic record file, 24712 bytes\n"
            "  episodes requested:  5\n"
            "  delay:               100 ms\n"
            "  started:             2024-01-01 12:00:00 (to within 169 s)\n"
            "  c1:                  0.34536\n"
            "  c2:                  3.2e-05\n"
            "  c3:                  337.6 nm\n"
            "  confirmation:        c1=0.690720021725 c2=0.000128000000 c3=337.600\n"
            "  records:             3 records of 5: stopped early\n"
            "  first to last:       2.200 s (0:00:02.200)\n"
            "  torn piece at end:   100 bytes after the last whole record\n");

  // The same for scripts, field by field, without a description. The
  // header's local time takes this system's offset at that date.
  const Finished json = run({"info", "--json", "run.EP1"});
  ASSERT_EQ(json.status, 0) << json.err;
  // Parsed as ordered_json, so keys keep the order the tool printed them in.
  nlohmann::ordered_json told = nlohmann::ordered_json::parse(json.out);
  const std::string started = told.value("started", "");
  // 25 characters: "2024-01-01T12:00:00" (19) plus a ±hh:mm offset (6). The offset depends on the
  // system's time zone, so "started" is checked by shape and then removed before the whole-object
  // comparison.
  EXPECT_TRUE(started.starts_with("2024-01-01T12:00:00") && started.size() == 25) << started;
  told.erase("started");
  EXPECT_EQ(told, nlohmann::ordered_json::parse(R"json({
    "file": "run.EP1",
    "bytes": 24712,
    "episodes_requested": 5,
    "continuous": false,
    "delay_ms": 100,
    "start_days": 45292.5,
    "started_uncertainty_s": 168.75,
    "started_offset_from": "system_zone",
    "c1": 0.34536,
    "c2": 3.2e-05,
    "c3": 337.6,
    "confirmation": "c1=0.690720021725 c2=0.000128000000 c3=337.600",
    "coefficients_usable": true,
    "records": 3,
    "series_state": "stopped_early",
    "being_recorded": false,
    "first_to_last_s": 2.2,
    "torn_bytes": 100,
    "description_state": "absent",
    "description_file": "run.EP1.json",
    "description_problem": null,
    "outcome": null,
    "description": null
})json"));
}

// A series started at 23:59:59 local time on 31 December 2024, one hour
// east of UTC, that ran for more than a day: the time stamps, which count
// modulo a day, wrap.
class MidnightSeries : public ConvertTool {
protected:
  MidnightSeries() {
    std::vector<Scan> records = {HeaderRecord(4), DataRecord(1, 500), DataRecord(2, 1500),
                                 DataRecord(3, 2500)};
    // 45657 plus 86399/86400 of a day: one second before the day's end, in local days.
    const double start = 45657.0 + 86'399.0 / 86'400;
    episodic::FillHeader(records[0], {.episodeTotal = 4,
                                      .delayMs = 1000,
                                      .seriesStart = start,
                                      .c1 = 0.34536F,
                                      .c2 = 0.000032F,
                                      .c3 = 337.6F});
    // 86,399,000 ms is one second short of a day. The next stamps, 500 and 1500, are smaller,
    // which is what the tool must read as a wrap into the next day.
    records[1][0] = 86'399'000;
    records[2][0] = 500;  // wrapped
    records[3][0] = 1500;
    write("run.EP1", FileBytes(records));
    description.recordFile = "run.EP1";
    // With a 60-minute offset east, local 23:59:59 is 22:59:59 UTC, as the assertion below checks.
    description.startUtcMs = UtcMsOfLocalDays(start, 60);
    description.utcOffsetMinutes = 60;
    description.timeZone = "CET";
    description.delayMs = 1000;
    description.episodesRequested = 4;
  }

  SeriesDescription description;
};

// The header row of a CSV table.
std::string HeaderRow(const std::string& table) { return table.substr(0, table.find('\r')); }

TEST_F(MidnightSeries, TimesKeepRisingInSecondsAndInUtc) {
  WriteDescription(Utf8FromPath(dir / "run.EP1"), description);
  ASSERT_EQ(UtcText(description.startUtcMs), "2024-12-31T22:59:59.000Z");

  ASSERT_EQ(run({"convert", "--csv", "run.EP1"}).status, 0);
  // Each wrap adds 86400 s: 500 ms becomes 86400.5 and 1500 ms becomes 86401.5.
  EXPECT_EQ(HeaderRow(ReadFile(dir / "run.EP1.csv").value_or("")),
            "pixel,wavelength_nm,0,86399,86400.5,86401.5");
  // Skipping the header and the last record before the wrap still gives 86400.5. The day is
  // counted from the records skipped too, not only from those written.
  ASSERT_EQ(run({"convert", "--csv", "--times", "seconds", "--skip", "2", "run.EP1"}).status, 0);
  EXPECT_EQ(HeaderRow(ReadFile(dir / "run.EP1.csv").value_or("")),
            "pixel,wavelength_nm,86400.5,86401.5");
  const Finished iso = run({"convert", "--csv", "--times=iso", "run.EP1"});
  ASSERT_EQ(iso.status, 0) << iso.err;
  // ISO times add each record's seconds to the UTC start: 22:59:59 plus 86399 s is 22:59:58 the
  // next day.
  EXPECT_EQ(HeaderRow(ReadFile(dir / "run.EP1.csv").value_or("")),
            "pixel,wavelength_nm,2024-12-31T22:59:59.000Z,2025-01-01T22:59:58.000Z,"
            "2025-01-01T22:59:59.500Z,2025-01-01T23:00:00.500Z");
  // The text table of the menu command has no times to change.
  ASSERT_EQ(run({"convert", "run.EP1"}).status, 0);
  // The text table must match the one made from the file's bytes, whatever description lies beside
  // it.
  EXPECT_EQ(ReadFile(dir / "run.EP1x"), ReferencePasses(ReadFile(dir / "run.EP1").value_or(""), 0,
                                                        4, DefaultCoefficients(), '.'));

  const Finished info = run({"info", "run.EP1"});
  // Hours run past 24 rather than wrapping: 86401.5 s is 24:00:01.500.
  EXPECT_THAT(Printed(info.out), testing::Contains("  first to last:       86401.500 s "
                                                   "(24:00:01.500)"));
  EXPECT_THAT(Printed(info.out),
              testing::Contains("  started (UTC):       2024-12-31T22:59:59.000Z (local time "
                                "+01:00 CET)"));
  // Killed while recording: the first version, without an end.
  EXPECT_THAT(Printed(info.out),
              testing::Contains(
                  "  ended:               not recorded (the program stopped while recording)"));
}

TEST_F(MidnightSeries, WithoutADescriptionDaysAreStillCountedButNoUtcIsMadeUp) {
  const Finished info = run({"info", "run.EP1"});
  EXPECT_THAT(Printed(info.out), testing::Contains("  first to last:       86401.500 s "
                                                   "(24:00:01.500)"));
  // With no description file, info mentions none.
  EXPECT_THAT(info.out, testing::Not(HasSubstr("description")));

  const Finished iso = run({"convert", "--csv", "--times", "iso", "run.EP1"});
  // Exit 1 and no CSV left behind: the tool refuses to invent a UTC start from the system zone.
  EXPECT_EQ(iso.status, 1);
  EXPECT_EQ(iso.err,
            "razezi-ep convert: run.EP1: --times iso: no description run.EP1.json "
            "beside it tells the series' start in UTC\n");
  EXPECT_FALSE(exists("run.EP1.csv"));
}

struct UntrustedCase {
  const char* name;
  std::string text;
  const char* reason;
};

void PrintTo(const UntrustedCase& c, std::ostream* os) { *os << c.name; }

class UntrustedDescription : public MidnightSeries,
                             public testing::WithParamInterface<UntrustedCase> {};

TEST_P(UntrustedDescription, IsReportedAndIgnored) {
  const UntrustedCase& c = GetParam();
  // An empty text selects a well-formed description that names other.EP1. The lambda changes the
  // fixture's description before serialising it.
  write("run.EP1.json", c.text.empty() ? [this] {
    description.recordFile = "other.EP1";
    return DescriptionText(description);
  }()
                                       : c.text);

  const Finished info = run({"info", "run.EP1"});
  EXPECT_EQ(info.status, 0);
  EXPECT_THAT(info.out,
              HasSubstr(std::string("  description:         run.EP1.json ignored: ") + c.reason));
  // Nothing read from an ignored description shows: no UTC start line.
  EXPECT_THAT(info.out, testing::Not(HasSubstr("started (UTC)")));
  const Finished json = run({"info", "--json", "run.EP1"});
  const auto told = nlohmann::json::parse(json.out);
  EXPECT_EQ(told["description"], nullptr);
  EXPECT_EQ(told["description_state"], "ignored");
  EXPECT_EQ(told["description_file"], "run.EP1.json");
  EXPECT_THAT(told.value("description_problem", ""), HasSubstr(c.reason));
  // An ignored description falls back to the system zone for the start's offset, as if absent.
  EXPECT_EQ(told["started_offset_from"], "system_zone");

  const Finished iso = run({"convert", "--csv", "--times", "iso", "run.EP1"});
  EXPECT_EQ(iso.status, 1);
  EXPECT_THAT(iso.err, HasSubstr("--times iso: its description run.EP1.json is ignored: " +
                                 std::string(c.reason)));
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, UntrustedDescription,
    testing::Values(UntrustedCase{"NotJson", "{\"format\": \"razezi-recording\",",
                                  "not valid JSON"},
                    UntrustedCase{"AnotherFile", "", "it describes another file, other.EP1"},
                    UntrustedCase{"AnotherProgram", "{\"format\": \"spectra\"}",
                                  "not a recording's description"}),
    [](const auto& info) { return info.param.name; });

// What a value of `info --json` may be: values a program reads as they
// stand, never a sentence to take apart.
enum class Kind {
  // JSON numbers nlohmann parses as unsigned integers; a negative or fractional value fails this
  // kind.
  Count,    // a whole number, not negative
  Number,   // a JSON number
  Flag,     // true or false
  Time,     // ISO 8601 with its offset from UTC
  Name,     // one of the names the key allows
  File,     // a file's name or path
  Message,  // a message for a person: a description's problem, a failure
  Text,     // the confirmation text Convert EP shows, as it shows it
  Object,   // the description
};

struct Field {
  const char* key;
  Kind kind;
  // Whether null is allowed in place of a value of this kind.
  bool nullable = false;
  // Filled only for Kind::Name: the complete set of strings the key may hold.
  std::vector<std::string> names = {};  // Kind::Name
};

// Every key of `info --json`, in its order: no other, none missing.
const std::vector<Field>& InfoJsonFields() {
  // Built once on first call. The order is the order the tool must print the keys in, since
  // ExpectValuesNotSentences compares key lists as sequences.
  static const std::vector<Field> fields = {
      {"file", Kind::File},
      {"bytes", Kind::Count},
      {"episodes_requested", Kind::Number},
      {"continuous", Kind::Flag},
      {"delay_ms", Kind::Number},
      {"start_days", Kind::Number},
      {"started", Kind::Time, true},
      {"started_uncertainty_s", Kind::Number, true},
      {"started_offset_from", Kind::Name, true, {"description", "system_zone"}},
      {"c1", Kind::Number},
      {"c2", Kind::Number},
      {"c3", Kind::Number},
      {"confirmation", Kind::Text},
      {"coefficients_usable", Kind::Flag},
      {"records", Kind::Count},
      {"series_state",
       Kind::Name,
       false,
       {"being_recorded", "continuous", "none_requested", "complete", "stopped_early",
        "more_than_requested"}},
      {"being_recorded", Kind::Flag},
      {"first_to_last_s", Kind::Number, true},
      {"torn_bytes", Kind::Count},
      {"description_state", Kind::Name, false, {"absent", "ignored", "read"}},
      {"description_file", Kind::File},
      {"description_problem", Kind::Message, true},
      {"outcome", Kind::Name, true, {"completed", "stopped", "failed", "not_recorded"}},
      {"description", Kind::Object, true},
  };
  return fields;
}

// "2025-01-01T00:00:00+01:00", "2024-12-31T22:59:59.000Z": what Python's
// datetime.fromisoformat reads as a time with its offset.
bool IsTimeWithOffset(const std::string& text) {
  // regex_match needs the whole string to match, so text with no offset, such as
  // "2024-01-01T12:00:00", is refused. Milliseconds are optional and must be exactly three digits
  // when present.
  static const std::regex form(
      R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3})?(Z|[+-]\d{2}:\d{2}))");
  return std::regex_match(text, form);
}

void ExpectValuesNotSentences(const nlohmann::ordered_json& told) {
  std::vector<std::string> keys, expectedKeys;
  for (const auto& [key, value] : told.items()) keys.push_back(key);
  for (const Field& field : InfoJsonFields()) expectedKeys.push_back(field.key);
  // Compared as vectors, so an extra key, a missing key or a swapped order all fail here.
  EXPECT_EQ(keys, expectedKeys);
  for (const Field& field : InfoJsonFields()) {
    // Skips keys the tool left out, since at() would throw; the list comparison above has already
    // reported them.
    if (!told.contains(field.key)) continue;
    const nlohmann::ordered_json& value = told.at(field.key);
    SCOPED_TRACE(std::string(field.key) + ": " + value.dump());
    if (value.is_null()) {
      EXPECT_TRUE(field.nullable);
      continue;
    }
    switch (field.kind) {
      case Kind::Count:
        // is_number_unsigned is false for negative integers and for floats, so a count must be a
        // whole non-negative number.
        EXPECT_TRUE(value.is_number_unsigned());
        break;
      case Kind::Number:
        EXPECT_TRUE(value.is_number());
        break;
      case Kind::Flag:
        EXPECT_TRUE(value.is_boolean());
        break;
      case Kind::Time:
        // ASSERT in a void helper returns from this helper only; it keeps get<std::string> from
        // throwing on a non-string.
        ASSERT_TRUE(value.is_string());
        EXPECT_TRUE(IsTimeWithOffset(value.get<std::string>()));
        break;
      case Kind::Name:
        ASSERT_TRUE(value.is_string());
        EXPECT_THAT(field.names, testing::Contains(value.get<std::string>()));
        break;
      case Kind::File:
      case Kind::Message:
        EXPECT_TRUE(value.is_string());
        break;
      case Kind::Text:
        ASSERT_TRUE(value.is_string());
        // The confirmation line keeps Convert EP's own text; only its "c1=" start is checked here.
        EXPECT_TRUE(value.get<std::string>().starts_with("c1="));
        break;
      case Kind::Object:
        EXPECT_TRUE(value.is_object());
        break;
    }
  }
  // The description's times carry their offset too; its zone is told by
  // its IANA name beside the abbreviation, or null.
  const nlohmann::ordered_json description = told.value("description", nlohmann::ordered_json());
  // A null description, allowed when none was read, leaves nothing more to check.
  if (!description.is_object()) return;
  for (const char* key : {"start_utc", "end_utc"}) {
    if (description.contains(key)) {
      EXPECT_TRUE(IsTimeWithOffset(description.at(key).get<std::string>())) << key;
    }
  }
  ASSERT_TRUE(description.contains("time_zone_iana"));
  EXPECT_TRUE(description.at("time_zone_iana").is_null() ||
              description.at("time_zone_iana").is_string());
}

// `info --json` gave sentences where a script needs values: "started" local
// time without its offset and with its uncertainty in words, "first_to_last"
// and "series" in words, and "ended" a sentence where the description's
// "ended" under the same name is a name.
TEST_F(MidnightSeries, FaultGuardInfoJsonGivesValuesNotSentences) {
  // Each case writes or omits the description and sets its outcome. KilledWhileRecording has a
  // description without an outcome, which info must report as "not_recorded". WithoutDescription
  // must give a null outcome.
  const struct {
    const char* name;
    std::optional<SeriesOutcome> outcome;
    bool described;
    const char* outcomeName;  // null for none
    const char* seriesState;
  } cases[] = {
      {"KilledWhileRecording", std::nullopt, true, "not_recorded", "complete"},
      {"Failed", SeriesOutcome{4, SeriesEnding::Failed, "run.EP1: Disk full", 1'735'772'400'500},
       true, "failed", "complete"},
      {"Completed", SeriesOutcome{4, SeriesEnding::Completed, {}, 1'735'772'400'500}, true,
       "completed", "complete"},
      {"WithoutDescription", std::nullopt, false, nullptr, "complete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each case so an earlier case's description cannot serve the
    // WithoutDescription case.
    std::filesystem::remove(dir / "run.EP1.json");
    description.timeZoneIana = "Europe/Berlin";
    description.outcome = c.outcome;
    if (c.described) WriteDescription(Utf8FromPath(dir / "run.EP1"), description);

    const Finished info = run({"info", "--json", "run.EP1"});
    ASSERT_EQ(info.status, 0) << info.err;
    const auto told = nlohmann::ordered_json::parse(info.out);
    ExpectValuesNotSentences(told);
    EXPECT_EQ(told.value("first_to_last_s", 0.0), 86'401.5);
    // All cases report "complete": 4 records of the 4 episodes requested.
    EXPECT_EQ(told.value("series_state", ""), c.seriesState);
    EXPECT_EQ(told.value("outcome", nlohmann::ordered_json()),
              c.outcomeName ? nlohmann::ordered_json(c.outcomeName) : nlohmann::ordered_json());
    // The header's 23:59:59 is the nearest single, midnight, to within
    // 2^-9 days.
    EXPECT_EQ(told.value("start_days", 0.0), 45658);
    EXPECT_EQ(told.value("started_uncertainty_s", 0.0), 168.75);
    if (c.described) {
      // With a description, the +01:00 offset comes from it, not from the system zone.
      EXPECT_EQ(told.value("started", ""), "2025-01-01T00:00:00+01:00");
      EXPECT_EQ(told.value("started_offset_from", ""), "description");
      const nlohmann::ordered_json& described = told.at("description");
      EXPECT_EQ(described.value("time_zone", ""), "CET");
      EXPECT_EQ(described.value("time_zone_iana", ""), "Europe/Berlin");
      // The description's "ended" must equal the top-level outcome name, or be null when the
      // outcome was never recorded.
      EXPECT_EQ(described.value("ended", nlohmann::ordered_json()),
                c.outcome ? told.at("outcome") : nlohmann::ordered_json());
    } else {
      EXPECT_THAT(told.value("started", ""), testing::StartsWith("2025-01-01T00:00:00"));
      EXPECT_EQ(told.value("started_offset_from", ""), "system_zone");
    }
  }
}

TEST_F(ConvertTool, TimesAreOnlyForTheCsvTable) {
  write("run.EP1", FileBytes(ExampleRecords()));
  const Finished text = run({"convert", "--times", "iso", "run.EP1"});
  // --times without --csv is a command-line refusal, status 2, since the text table has no times
  // to format.
  EXPECT_EQ(text.status, 2);
  EXPECT_THAT(text.err, HasSubstr("--times goes with --csv"));
  const Finished other = run({"convert", "--csv", "--times", "hours", "run.EP1"});
  EXPECT_EQ(other.status, 2);
  EXPECT_THAT(other.err, HasSubstr("--times takes seconds or iso, not 'hours'"));
}

// A header damaged beyond numbers: info still describes the file, for
// scripts too, where JSON has no number for what it holds.
TEST_F(ConvertTool, FaultGuardInfoJsonGivesTheTextOfANumberJsonCannotHold) {
  std::vector<Scan> records = ExampleRecords(5);
  // NaN c1 and infinite delay have no JSON number. They come out as the strings "nan" and "inf",
  // while c3 stays a number.
  records[0][episodic::C1Slot] = std::numeric_limits<float>::quiet_NaN();
  records[0][episodic::DelaySlot] = std::numeric_limits<float>::infinity();
  write("run.EP1", FileBytes(records));

  const Finished done = run({"info", "--json", "run.EP1"});

  ASSERT_EQ(done.status, 0) << done.err;
  const auto json = nlohmann::ordered_json::parse(done.out);
  EXPECT_EQ(json["c1"], "nan");
  EXPECT_EQ(json["delay_ms"], "inf");
  EXPECT_EQ(json["c3"], 337.6);
  // A NaN coefficient cannot pass the check, so the coefficients are reported unusable.
  EXPECT_EQ(json["coefficients_usable"], false);
}

struct SeriesCase {
  const char* name;
  // The episode total written to the header. 1e8 is the value the Continuous case expects to be
  // reported as continuous.
  float count;
  float c3;
  std::vector<std::string> expected;  // lines of the output that must be there
};

void PrintTo(const SeriesCase& c, std::ostream* os) { *os << c.name; }

class InfoTool : public ConvertTool, public testing::WithParamInterface<SeriesCase> {};

TEST_P(InfoTool, TellsHowTheSeriesEnded) {
  const SeriesCase& c = GetParam();
  // Three records in every case: the count decides whether info says ran to its end, stopped early
  // or continuous.
  std::vector<Scan> records = ExampleRecords(c.count);
  records[0][episodic::C3Slot] = c.c3;
  write("run.EP1", FileBytes(records));

  const Finished done = run({"info", "run.EP1"});

  EXPECT_EQ(done.status, 0);
  // Each expected line must appear somewhere in the output; other lines may lie between or around
  // them.
  for (const std::string& line : c.expected)
    EXPECT_THAT(Printed(done.out), testing::Contains(line));
}

INSTANTIATE_TEST_SUITE_P(
    Series, InfoTool,
    testing::Values(SeriesCase{"RanToItsEnd",
                               3,
                               337.6F,
                               {"  records:             3 records of 3: ran to its end",
                                "  torn piece at end:   none"}},
                    SeriesCase{
                        "Continuous",
                        1e8F,
                        337.6F,
                        {"  episodes requested:  continuous (100000000)",
                         "  records:             3 records: a continuous series, stopped by the "
                         "operator"}},
                    SeriesCase{"CoefficientsFailTheCheck",
                               3,
                               1700.1F,
                               {"  c3:                  1700.1 nm",
                                "  check:               Spectro coefficient failure"}}));

}  // namespace
}  // namespace razezi::test
