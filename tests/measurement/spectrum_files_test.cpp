/*
 * Tests the spectrum exports: the CSV written per display mode and read back, its columns and
 * header lines, the refusal of malformed CSV naming the bad line, the JCAMP-DX form checked with a
 * small local reader, writing by file extension, and the UTC time text. Most tests build a
 * SpectrumExport with ExportFixture::make(mode, smoothing) and pass it to SpectrumCsv,
 * SpectrumJcamp or WriteSpectrumFile. ReadSpectrumCsv is the inverse, checked against
 * fixture.sample. Parameterised suites take their cases from constant tables, and PrintTo plus the
 * name lambdas make gtest report each case by its name field.
 */
#include "measurement/spectrum_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "measurement/utc_time.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"
#include "spectrum_fixture.h"
#include "temp_dir.h"

namespace razezi::test {
namespace {

using ::testing::HasSubstr;

// One display mode and smoothing width, with the exact row of column names its CSV must carry.
struct ModeCase {
  const char* name;
  DisplayMode mode;
  int smoothing;
  const char* columns;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

const ModeCase ModeCases[] = {
    {"Counts", DisplayMode::Counts, 0, "pixel,wavelength_nm,counts,max_counts,flag"},
    {"CountsSmoothed", DisplayMode::Counts, 3,
     "pixel,wavelength_nm,counts,max_counts,smoothed_counts,flag"},
    {"DarkCorrected", DisplayMode::DarkCorrected, 0,
     "pixel,wavelength_nm,counts,max_counts,dark,dark_corrected,flag"},
    {"Transmittance", DisplayMode::Transmittance, 2,
     "pixel,wavelength_nm,counts,max_counts,dark,reference,transmittance_percent,flag"},
    {"Absorbance", DisplayMode::Absorbance, 0,
     "pixel,wavelength_nm,counts,max_counts,dark,reference,absorbance,flag"},
};

// Compares bit patterns, which is stricter than ==: it tells 0.0 from -0.0 and would take a NaN as
// equal to itself.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class SpectrumCsvIn : public testing::TestWithParam<ModeCase> {
protected:
  ExportFixture fixture;
};

TEST_P(SpectrumCsvIn, ReadsBackEveryCountAndSettingToTheBit) {
  // Whatever the mode, reading the file must give back the sample's raw counts and settings; the
  // processed column plays no part in reading.
  const std::string csv = SpectrumCsv(fixture.make(GetParam().mode, GetParam().smoothing));
  const StoredSpectrum read = ReadSpectrumCsv(csv);

  const StoredSpectrum& sample = fixture.sample;
  for (int p = 0; p < PixelCount; ++p) {
    ASSERT_EQ(read.counts.saturated(p), sample.counts.saturated(p)) << p;
    ASSERT_TRUE(SameBits(read.counts.max[p], sample.counts.max[p])) << p;
    if (!sample.counts.saturated(p)) {
      ASSERT_TRUE(SameBits(read.counts.mean[p], sample.counts.mean[p])) << p;
    }
  }
  EXPECT_EQ(read.counts.scans, sample.counts.scans);
  EXPECT_EQ(read.settings.scanTimeMs, sample.settings.scanTimeMs);
  EXPECT_EQ(read.settings.scans, sample.settings.scans);
  EXPECT_EQ(read.settings.coefficients, sample.settings.coefficients);
  EXPECT_EQ(read.settings.instrument, sample.settings.instrument);
  EXPECT_EQ(read.settings.takenUtc, sample.settings.takenUtc);
}

TEST_P(SpectrumCsvIn, NamesItsColumnsAndLeavesFlaggedValuesEmpty) {
  const ModeCase& c = GetParam();
  const SpectrumExport spectrum = fixture.make(c.mode, c.smoothing);
  const std::vector<std::string> lines = Lines(SpectrumCsv(spectrum));
  const auto header = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& line) { return !line.starts_with("# "); });
  ASSERT_NE(header, lines.end());
  EXPECT_EQ(*header, c.columns);
  // The column row plus exactly one row per pixel must follow the header.
  ASSERT_EQ(lines.end() - header, PixelCount + 1);

  const std::vector<std::string> columns = Fields(*header);
  // Where the computed value sits: in modes with more than five columns, or with smoothing, it is
  // the column just before flag (CountsSmoothed: 6 columns, so row[4], smoothed_counts). Plain
  // Counts has five columns, and its value is the counts in row[2].
  const bool valueColumn = columns.size() > 5 || c.smoothing > 0;
  for (int p = 0; p < PixelCount; ++p) {
    const std::vector<std::string> row = Fields(*(header + 1 + p));
    ASSERT_EQ(row.size(), columns.size()) << p;
    const PixelFlag flag = spectrum.processed->flag[p];
    EXPECT_EQ(row.back(), FlagName(flag)) << p;
    // Counts and max_counts are facts; only a saturated mean is none.
    EXPECT_EQ(row[2].empty(), fixture.sample.counts.saturated(p)) << p;
    EXPECT_FALSE(row[3].empty()) << p;
    // Only unflagged pixels show a value, except in Transmittance, where a sample_at_dark pixel
    // keeps its number.
    const bool shown = flag == PixelFlag::None ||
                       (c.mode == DisplayMode::Transmittance && flag == PixelFlag::SampleAtDark);
    const std::string& value = valueColumn ? row[row.size() - 2] : row[2];
    EXPECT_EQ(value.empty(), !shown) << p << " " << FlagName(flag);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SpectrumCsvIn, testing::ValuesIn(ModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpectrumCsv, CarriesEveryFlagOfTheChainWhereTheFixtureMadeOne) {
  ExportFixture fixture;
  const std::vector<std::string> lines =
      Lines(SpectrumCsv(fixture.make(DisplayMode::Transmittance, 0)));
  // Pixel rows are the last PixelCount lines, so row(p) finds pixel p whatever the header's
  // length.
  const auto row = [&](int p) { return Fields(lines[lines.size() - PixelCount + p]); };
  EXPECT_EQ(row(5).back(), "saturated");
  EXPECT_EQ(row(1200).back(), "saturated");  // the dark's
  EXPECT_EQ(row(1500).back(), "saturated");  // the reference's
  EXPECT_EQ(row(ExportFixture::ReferenceAtDarkPixel).back(), "reference_at_dark");
  // A transmittance below the dark is the number it is, beside its flag.
  const std::vector<std::string> atDark = row(ExportFixture::SampleAtDarkPixel);
  EXPECT_EQ(atDark.back(), "sample_at_dark");
  // The transmittance at that pixel is written as a negative number, not left empty.
  EXPECT_EQ(atDark[atDark.size() - 2].front(), '-');
  // A saturated dark or reference has no mean either.
  EXPECT_EQ(row(1200)[4], "");
  EXPECT_EQ(row(1500)[5], "");
}

TEST(SpectrumCsv, HeaderGivesTheSampleDarkAndReferenceSettings) {
  ExportFixture fixture;
  // The dark's scan count is made different from the sample's 7, so dark_averaged_scans: 64 can
  // only come from the dark.
  fixture.dark.settings.scans = 64;
  const std::string csv = SpectrumCsv(fixture.make(DisplayMode::Absorbance, 4));
  for (const char* line :
       {"# program_version: 9.8.7\n", "# taken_utc: 2026-12-17T19:28:32.123Z\n",
        "# scan_time_ms: 100\n", "# averaged_scans: 7\n", "# smoothing: 4\n",
        "# mode: absorbance\n", "# c1: 0.34536\n", "# c2: 3.2e-05\n", "# c3: 337.6\n",
        "# instrument: virtual\n", "# dark_taken_utc: 2026-12-17T19:20:00.000Z\n",
        "# dark_averaged_scans: 64\n", "# reference_taken_utc: 2026-12-17T19:21:00.500Z\n",
        "# reference_instrument: virtual\n"}) {
    EXPECT_THAT(csv, HasSubstr(line));
  }
}

TEST(SpectrumFiles, RefuseAnInstrumentTextWithALineBreakThatWouldBreakTheHeader) {
  ExportFixture fixture;
  // A line break in a header value would begin a new, unparseable header line, so both writers
  // must throw.
  fixture.sample.settings.instrument = "/opt/hv\ndll/libhvdll.so";
  const SpectrumExport spectrum = fixture.make(DisplayMode::Counts, 0);
  EXPECT_THROW(SpectrumCsv(spectrum), Failure);
  EXPECT_THROW(SpectrumJcamp(spectrum), Failure);
}

TEST(SpectrumFiles, JcampRefusesAValueThatItsReadersWouldCutTheCsvKeepsIt) {
  // In JCAMP-DX, "$$" starts a comment and "##" starts a label, so a reader would cut the value
  // there; the CSV header has no such marks and keeps the text as is.
  for (const char* instrument : {"/opt/hv$$/libhvdll.so", "/opt/##hv/libhvdll.so"}) {
    ExportFixture fixture;
    fixture.sample.settings.instrument = instrument;
    const SpectrumExport spectrum = fixture.make(DisplayMode::Counts, 0);
    EXPECT_THROW(SpectrumJcamp(spectrum), Failure) << instrument;
    EXPECT_THAT(SpectrumCsv(spectrum),
                HasSubstr(std::string("# instrument: ") + instrument + "\n"));
  }
}

// --- Reading a CSV back -----------------------------------------------------

struct BrokenCase {
  // Names the case for gtest.
  const char* name;
  // Takes a valid Counts CSV and returns it damaged in one way.
  std::string (*breakIt)(std::string csv);
  // Text that the Failure's message must contain, with the line it names.
  const char* message;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

// When the text is absent, a marker string is returned instead, so the case fails with the marker
// in view rather than testing an undamaged file.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return "(" + from + " not found)";
  return text.replace(at, from.size(), to);
}

// The fixture's Counts file has 10 header lines and the column row on line
// 11, so pixel p is on line 12 + p.
const BrokenCase BrokenCases[] = {
    {"MissingKey", [](std::string csv) { return Replaced(csv, "# scan_time_ms: 100\n", ""); },
     "line 10: no header line 'scan_time_ms' before the columns"},
    {"UnknownKey", [](std::string csv) { return Replaced(csv, "# mode:", "# colour:"); },
     "line 10: unknown header key 'colour'"},
    {"KeyTwice", [](std::string csv) { return "# mode: counts\n" + csv; },
     "line 11: header key 'mode' given twice"},
    {"NotAKeyLine", [](std::string csv) { return Replaced(csv, "# c1: ", "# c1 "); },
     "line 5: a header line is \"# key: value\""},
    // A header value is refused on its own line, not on the row of columns
    // where the header is read whole.
    {"ScanTimeOutOfRange",
     [](std::string csv) { return Replaced(csv, "scan_time_ms: 100", "scan_time_ms: 0"); },
     "line 3: header 'scan_time_ms' is not a number from 1 to 60000"},
    {"TimeNotUtc", [](std::string csv) { return Replaced(csv, "32.123Z", "32.123+01:00"); },
     "line 2: header 'taken_utc' is not a UTC time"},
    {"NoAverage",
     [](std::string csv) { return Replaced(csv, "averaged_scans: 7", "averaged_scans: 0"); },
     "line 4: header 'averaged_scans' is not a number from 1 to 2147483647"},
    {"CoefficientNotANumber", [](std::string csv) { return Replaced(csv, "# c2: ", "# c2: x"); },
     "line 6: header 'c2' is not a number"},
    {"UnknownMode", [](std::string csv) { return Replaced(csv, "mode: counts", "mode: colour"); },
     "line 10: header 'mode' is not one of"},
    {"OtherColumns",
     [](std::string csv) { return Replaced(csv, "counts,max_counts", "max_counts,counts"); },
     "line 11: the columns are not pixel,wavelength_nm,counts,max_counts,flag"},
    {"WavelengthNotANumber", [](std::string csv) { return Replaced(csv, "\n0,", "\n0,x"); },
     "line 12: the wavelength is not a number"},
    {"InfinityIsNoCount",
     [](std::string csv) {
       const std::size_t row = csv.find("\n3,") + 1;
       const std::size_t counts = csv.find(',', csv.find(',', row) + 1) + 1;
       // Writes inf over the counts, which must be refused even though it parses as a
       // floating-point number.
       return csv.replace(counts, csv.find(',', counts) - counts, "inf");
     },
     "line 15: counts is not a number"},
    {"SaturatedPixelWithCounts",
     [](std::string csv) {
       const std::size_t row = csv.find("\n5,") + 1;
       const std::size_t counts = csv.find(',', csv.find(',', row) + 1) + 1;
       return csv.insert(counts, "4000");
     },
     "line 17: counts given for a pixel that reached full scale"},
    {"CountsLeftOut",
     [](std::string csv) {
       const std::size_t row = csv.find("\n6,") + 1;
       const std::size_t counts = csv.find(',', csv.find(',', row) + 1) + 1;
       // Pixel 6 is below full scale, so emptying its counts cell must be refused.
       return csv.erase(counts, csv.find(',', counts) - counts);
     },
     "line 18: no counts for a pixel below full scale"},
    {"UnknownFlag", [](std::string csv) { return Replaced(csv, ",saturated\n", ",clipped\n"); },
     "line 17: unknown flag 'clipped'"},
    {"PixelOutOfOrder", [](std::string csv) { return Replaced(csv, "\n7,", "\n8,"); },
     "line 19: the row of pixel 7"},
    {"FieldMissing", [](std::string csv) { return Replaced(csv, ",saturated\n", "\n"); },
     "line 17: 4 fields where there are 5 columns"},
    {"EndsEarly", [](std::string csv) { return csv.substr(0, csv.rfind("\n2050,") + 1); },
     "line 2061: the file ends before pixel 2050"},
    {"LastLineCut", [](std::string csv) { return csv.substr(0, csv.size() - 1); },
     "line 2062: the line does not end"},
    {"LineAfterTheLast", [](std::string csv) { return csv + "\n"; },
     "line 2063: a line after the last pixel"},
    {"NoColumns", [](std::string csv) { return csv.substr(0, csv.find("pixel,")); },
     "line 10: no row of column names after the header"},
};

class ReadSpectrumCsvRefuses : public testing::TestWithParam<BrokenCase> {};

TEST_P(ReadSpectrumCsvRefuses, AFileThatIsNotOursNamingTheLine) {
  ExportFixture fixture;
  // Every case damages the Counts file with no smoothing, the layout whose line numbers the
  // table's messages assume.
  const std::string broken = GetParam().breakIt(SpectrumCsv(fixture.make(DisplayMode::Counts, 0)));
  try {
    ReadSpectrumCsv(broken);
    FAIL() << "read";
  } catch (const Failure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr(GetParam().message));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadSpectrumCsvRefuses, testing::ValuesIn(BrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadSpectrumCsv, TakesCarriageReturnLineEnds) {
  ExportFixture fixture;
  const std::string csv = SpectrumCsv(fixture.make(DisplayMode::Absorbance, 1));
  std::string crlf;
  // Each LF becomes CR LF, and nothing else changes.
  for (const char c : csv) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The means read from the CRLF file must equal those read from the LF file.
  EXPECT_EQ(ReadSpectrumCsv(crlf).counts.mean, ReadSpectrumCsv(csv).counts.mean);
}

// --- JCAMP-DX ---------------------------------------------------------------

// A reader of what JCAMP-DX 4.24 allows of ##XYPOINTS=(XY..XY) in free
// format: labelled records, a value going on in the lines that follow, the
// pairs "x,y" or "x y" separated by blanks or semicolons.
struct Jcamp {
  // Kept in order so that the tests can check that TITLE comes first and END last.
  std::vector<std::string> labels;  // in order
  // Each label's value, with any continuation lines appended.
  std::map<std::string, std::string> values;
  // As written, before the factors: x is the wavelength in single precision,
  // as it is computed, whose shortest text the file holds.
  std::vector<std::pair<float, double>> points;
};

Jcamp ReadJcamp(const std::string& text) {
  Jcamp jcamp;
  std::string label;
  bool data = false;
  for (const std::string& line : Lines(text)) {
    // JCAMP-DX lines are at most 80 characters, so long values, such as the driver path below,
    // must be wrapped.
    EXPECT_LE(line.size(), 80u) << line;
    if (line.starts_with("##")) {
      const std::size_t equals = line.find('=');
      // The label is the text between "##" and the first "=", and the value is everything after
      // that "=".
      label = line.substr(2, equals - 2);
      jcamp.labels.push_back(label);
      jcamp.values[label] = line.substr(equals + 1);
      // Lines after XYPOINTS are data pairs until the next label.
      data = label == "XYPOINTS";
      continue;
    }
    if (!data) {
      // A continuation line is appended with nothing between, so a value wrapped at any character
      // reads back whole.
      jcamp.values[label] += line;
      continue;
    }
    std::string pairs = line;
    // Semicolons become blanks, so both of the allowed separators split pairs.
    std::replace(pairs.begin(), pairs.end(), ';', ' ');
    std::istringstream words(pairs);
    for (std::string pair; words >> pair;) {
      const std::size_t comma = pair.find(',');
      // x is parsed as float, to match the single-precision wavelength; y is parsed as double.
      jcamp.points.emplace_back(std::stof(pair.substr(0, comma)),
                                std::stod(pair.substr(comma + 1)));
    }
  }
  return jcamp;
}

struct JcampCase {
  const char* name;
  DisplayMode mode;
  // The calibration used for both the fixture's wavelengths and the sample's settings.
  std::array<float, 3> coefficients;
  // Expected ##YUNITS text.
  const char* yUnits;
  // Factor that turns written y into the stated units: transmittance is written in percent, so a
  // 50 written in the data stands for 0.5.
  double yFactor;
};

void PrintTo(const JcampCase& c, std::ostream* os) { *os << c.name; }

const JcampCase JcampCases[] = {
    {"Counts", DisplayMode::Counts, {0.34536F, 0.000032F, 337.6F}, "ARBITRARY UNITS", 1},
    {"DarkCorrected",
     DisplayMode::DarkCorrected,
     {0.34536F, 0.000032F, 337.6F},
     "ARBITRARY UNITS",
     1},
    {"Absorbance", DisplayMode::Absorbance, {0.34536F, 0.000032F, 337.6F}, "ABSORBANCE", 1},
    {"TransmittanceAsAFraction",
     DisplayMode::Transmittance,
     {0.34536F, 0.000032F, 337.6F},
     "TRANSMITTANCE",
     0.01},
    // A detector mounted the other way: the wavelength falls along the pixels.
    {"CalibrationRunningDown", DisplayMode::Absorbance, {-0.4F, 0.00001F, 1100}, "ABSORBANCE", 1},
};

class SpectrumJcampIn : public testing::TestWithParam<JcampCase> {};

TEST_P(SpectrumJcampIn, ReadsBackEveryValidPixelInAscendingWavelength) {
  const JcampCase& c = GetParam();
  ExportFixture fixture;
  fixture.sample.settings.coefficients = c.coefficients;
  // The wavelengths are recomputed from this case's coefficients, so the expected x values match
  // what the writer computes.
  fixture.wavelengths = WavelengthsNm(c.coefficients);
  // A driver's path longer than a line.
  fixture.sample.settings.instrument =
      "/opt/varonel/helvora/drivers/for/the/spectrometer/in/the/second/lab/on/the/left/libhvdll.so";
  const SpectrumExport spectrum = fixture.make(c.mode, 0);
  const Jcamp jcamp = ReadJcamp(SpectrumJcamp(spectrum));

  ASSERT_FALSE(jcamp.labels.empty());
  EXPECT_EQ(jcamp.labels.front(), "TITLE");
  EXPECT_EQ(jcamp.labels.back(), "END");
  EXPECT_EQ(jcamp.values.at("JCAMP-DX"), "4.24");
  EXPECT_EQ(jcamp.values.at("DATA TYPE"), "UV/VIS SPECTRUM");
  EXPECT_EQ(jcamp.values.at("XUNITS"), "NANOMETERS");
  EXPECT_EQ(jcamp.values.at("YUNITS"), c.yUnits);
  EXPECT_EQ(jcamp.values.at("XYPOINTS"), "(XY..XY)");
  // The standard's own form of a time; the ISO text beside it.
  EXPECT_EQ(jcamp.values.at("LONGDATE"), "2026/12/17 19:28:32.123 +0000");
  EXPECT_EQ(jcamp.values.at("$TAKEN UTC"), "2026-12-17T19:28:32.123Z");
  EXPECT_EQ(jcamp.values.at("$INSTRUMENT"), fixture.sample.settings.instrument);
  EXPECT_EQ(std::stod(jcamp.values.at("YFACTOR")), c.yFactor);
  for (const char* label : {"ORIGIN", "OWNER", "XFACTOR", "$SCAN TIME MS", "$AVERAGED SCANS",
                            "$SMOOTHING", "$C1", "$C2", "$C3"}) {
    EXPECT_TRUE(jcamp.values.contains(label)) << label;
  }

  std::vector<std::pair<float, double>> expected;
  for (int p = 0; p < PixelCount; ++p) {
    if (spectrum.processed->flag[p] == PixelFlag::None) {
      expected.emplace_back(fixture.wavelengths[p], spectrum.processed->value[p]);
    }
  }
  // Pairs are ordered by wavelength. With the falling calibration, this reverses the pixel order,
  // which the file must do too.
  std::sort(expected.begin(), expected.end());
  // At least one pixel must be flagged, so that the comparison shows flagged pixels left out
  // rather than written.
  EXPECT_LT(expected.size(), static_cast<std::size_t>(PixelCount));  // some were flagged
  EXPECT_EQ(jcamp.points, expected);
  EXPECT_EQ(std::stoul(jcamp.values.at("NPOINTS")), expected.size());
  EXPECT_EQ(std::stof(jcamp.values.at("FIRSTX")), expected.front().first);
  EXPECT_EQ(std::stof(jcamp.values.at("LASTX")), expected.back().first);
  // FIRSTY is given after the factor, while the points are compared as written.
  EXPECT_EQ(std::stod(jcamp.values.at("FIRSTY")), expected.front().second * c.yFactor);
}

INSTANTIATE_TEST_SUITE_P(Modes, SpectrumJcampIn, testing::ValuesIn(JcampCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpectrumJcamp, RefusesASpectrumWithNoValidPixel) {
  ExportFixture fixture;
  // With every pixel at full scale, all are flagged saturated and no point remains to write.
  fixture.sample.counts.max.fill(FullScaleCounts);
  EXPECT_THROW(SpectrumJcamp(fixture.make(DisplayMode::Counts, 0)), Failure);
}

// --- Writing by extension ----------------------------------------------------

TEST(WriteSpectrumFile, ChoosesTheFormByTheExtensionInAnyCase) {
  TempDir dir;
  ExportFixture fixture;
  const SpectrumExport spectrum = fixture.make(DisplayMode::Absorbance, 0);
  for (const char* name : {"a.csv", "b.CSV"}) {
    // The extension is matched in any case: a.csv and b.CSV both get exactly the CSV text.
    WriteSpectrumFile(Utf8FromPath(dir / PathFromUtf8(name)), spectrum);
    EXPECT_EQ(ReadText(dir / PathFromUtf8(name)), SpectrumCsv(spectrum)) << name;
  }
  WriteSpectrumFile(Utf8FromPath(dir / "c.jdx"), spectrum);
  EXPECT_EQ(ReadText(dir / "c.jdx"), SpectrumJcamp(spectrum));
  // Replaced whole.
  WriteSpectrumFile(Utf8FromPath(dir / "a.csv"), fixture.make(DisplayMode::Counts, 0));
  EXPECT_EQ(ReadText(dir / "a.csv"), SpectrumCsv(fixture.make(DisplayMode::Counts, 0)));
}

TEST(WriteSpectrumFile, RefusesAnotherExtensionAReadOnlyFileAndAMissingFolder) {
  TempDir dir;
  ExportFixture fixture;
  const SpectrumExport spectrum = fixture.make(DisplayMode::Counts, 0);
  EXPECT_THROW(WriteSpectrumFile(Utf8FromPath(dir / "a.txt"), spectrum), Failure);
  EXPECT_THROW(WriteSpectrumFile(Utf8FromPath(dir / "a"), spectrum), Failure);
  // A refused extension must not leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));

  WriteText(dir / "kept.csv", "old");
  // Removing every write bit makes the open fail; the IoError must leave the old content
  // untouched.
  std::filesystem::permissions(dir / "kept.csv",
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  EXPECT_THROW(WriteSpectrumFile(Utf8FromPath(dir / "kept.csv"), spectrum), IoError);
  EXPECT_EQ(ReadText(dir / "kept.csv"), "old");
  // Gives the owner write back once the check is done.
  std::filesystem::permissions(dir / "kept.csv", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);

  // A missing parent folder is not created; the write fails with IoError.
  EXPECT_THROW(WriteSpectrumFile(Utf8FromPath(dir / "no" / "a.csv"), spectrum), IoError);
}

// --- The time of a spectrum ---------------------------------------------------

TEST(UtcTimeText, IsIsoUtcToTheMillisecondCutNotRounded) {
  using namespace std::chrono;
  const struct {
    system_clock::time_point time;
    const char* text;
  } cases[] = {
      {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
      {sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms + 900us,
       "2024-02-29T23:59:59.999Z"},
      {sys_days{2026y / December / 17} + 19h + 28min + 32s + 123ms, "2026-12-17T19:28:32.123Z"},
      // Before 1970 the seconds count down: the day and the time must not.
      {system_clock::time_point{} - 1ms, "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(UtcTimeText(c.time), c.text);
}

}  // namespace
}  // namespace razezi::test
