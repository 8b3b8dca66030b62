// razezi-ep process of a recording: each data record through the
// measurement chain into the table of 'convert --csv', beside a table of its
// flags; recordings as the dark and the reference; the description's scan
// time and instrument against theirs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "conversion_fixtures.h"
#include "datafiles/episodic_format.h"
#include "datafiles/series_description.h"
#include "platform/utf8_path.h"
#include "scene_tool_fixture.h"
#include "sim/absorber.h"
#include "temp_dir.h"
#include "tool_process.h"

namespace razezi::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// A CSV table as its fields: the header row, then each line.
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> lines;
};

Table ReadTable(const std::string& text) {
  Table table;
  const std::vector<std::string> lines = Lines(text);
  if (lines.empty()) return table;
  table.header = CsvFields(lines.front());
  for (std::size_t i = 1; i < lines.size(); ++i) table.lines.push_back(CsvFields(lines[i]));
  return table;
}

class ProcessRecording : public SceneTool {
protected:
  std::filesystem::path file(const std::string& name) const { return dir / PathFromUtf8(name); }
  Table table(const std::string& name) const { return ReadTable(FileText(file(name))); }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
};

// The absorbance of the virtual absorber by the mean of the five pixels
// nearest `peakNm`, measured in `column` of `table` and by the formula.
struct BandAbsorbance {
  double measured = 0, formula = 0;
};
BandAbsorbance AtBand(const Table& table, std::size_t column, double peakNm) {
  std::vector<const std::vector<std::string>*> nearest;
  for (const auto& line : table.lines) nearest.push_back(&line);
  std::partial_sort(
      nearest.begin(), nearest.begin() + 5, nearest.end(), [peakNm](const auto* a, const auto* b) {
        return std::abs(std::stod(a->at(1)) - peakNm) < std::abs(std::stod(b->at(1)) - peakNm);
      });
  BandAbsorbance band;
  for (int i = 0; i < 5; ++i) {
    band.measured += std::stod(nearest[static_cast<std::size_t>(i)]->at(column)) / 5;
    band.formula +=
        sim::AbsorberAbsorbance(std::stod(nearest[static_cast<std::size_t>(i)]->at(1))) / 5;
  }
  return band;
}

TEST_F(ProcessRecording, EachSingleScanOfTheSampleSceneGivesTheAbsorberAtEachBand) {
  snapshot("dark", "dark.csv", "100", "64");
  snapshot("blank", "blank.csv", "100", "64");
  snapshot("dark", "dark50.csv", "50", "1");
  const Finished recorded =
      run({"record", "run", "--episodes", "6", "--scan-time", "100"}, "sample");
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  ASSERT_FALSE(HasFailure());

  for (const char* times : {"seconds", "iso"}) {
    SCOPED_TRACE(times);
    const Finished processed = run({"process", "--dark", "dark.csv", "--reference", "blank.csv",
                                    "--times", times, "run.EP1", "a.csv"});
    ASSERT_EQ(processed.status, 0) << processed.err;
    EXPECT_EQ(processed.out, "");
    EXPECT_EQ(processed.err, "");
    const Finished converted = run({"convert", "--csv", "--times", times, "run.EP1"});
    ASSERT_EQ(converted.status, 0) << converted.err;

    // The layout of convert's table of every episode, the header record's
    // first, cell for cell but the values.
    const Table values = table("a.csv");
    const Table flags = table("a.csv.flags.csv");
    const Table counts = table("run.EP1.csv");
    ASSERT_EQ(counts.header.size(), 2U + 6U);
    EXPECT_EQ(values.header, counts.header);
    EXPECT_EQ(flags.header, counts.header);
    ASSERT_EQ(values.lines.size(), static_cast<std::size_t>(PixelCount));
    ASSERT_EQ(flags.lines.size(), static_cast<std::size_t>(PixelCount));
    for (std::size_t p = 0; p < values.lines.size(); ++p) {
      ASSERT_EQ(values.lines[p].size(), counts.header.size()) << "pixel " << p;
      ASSERT_EQ(flags.lines[p].size(), counts.header.size()) << "pixel " << p;
      for (const std::size_t field : {0U, 1U}) {
        EXPECT_EQ(values.lines[p][field], counts.lines[p][field]) << "pixel " << p;
        EXPECT_EQ(flags.lines[p][field], counts.lines[p][field]) << "pixel " << p;
      }
      const double nm = std::stod(values.lines[p][1]);
      for (std::size_t c = 2; c < values.lines[p].size(); ++c) {
        if (p == 0) {
          // Pixel 0 is not recorded: its line holds the time stamps.
          EXPECT_EQ(values.lines[p][c], "");
          EXPECT_EQ(flags.lines[p][c], "");
        } else if (c == 2 && p < episodic::FirstScanSlot) {
          // The header record's fields.
          EXPECT_EQ(values.lines[p][c], "") << "pixel " << p;
          EXPECT_EQ(flags.lines[p][c], "not_recorded") << "pixel " << p;
        } else if (nm >= 420 && nm <= 900) {
          EXPECT_EQ(flags.lines[p][c], "") << nm << " nm, column " << c;
          EXPECT_NE(values.lines[p][c], "") << nm << " nm, column " << c;
        }
      }
    }
    for (std::size_t column = 2; column < values.header.size(); ++column) {
      for (const sim::AbsorberBand& band : sim::kAbsorberBands) {
        const BandAbsorbance at = AtBand(values, column, band.peakNm);
        std::cout << "episode " << column - 1 << ", absorbance at " << band.peakNm
                  << " nm: measured " << at.measured << ", formula " << at.formula << "\n";
        EXPECT_NEAR(at.measured, at.formula, 0.02 + 0.03 * at.formula)
            << band.peakNm << " nm, episode " << column - 1;
      }
    }
  }

  const Finished refused = run(
      {"process", "--dark", "dark50.csv", "--reference", "blank.csv", "run.EP1", "refused.csv"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "razezi-ep: The dark was taken at 50 ms, the sample at 100 ms: take a new dark\n");
  EXPECT_FALSE(exists("refused.csv"));
  EXPECT_FALSE(exists("refused.csv.flags.csv"));
}

// The lines of a spectrum file, which ends its lines in line feeds.
std::vector<std::string> SpectrumLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The same pixel has the same wavelength text in every file of ours: a
// spectrum's CSV and JCAMP-DX, a kinetics table of process and a table of
// convert, so that tables join on it.
TEST_F(ProcessRecording, EveryFileWritesAPixelsWavelengthAsTheSameText) {
  snapshot("dark", "dark.csv", "100", "4");
  snapshot("lamp", "lamp.csv", "100", "4");
  snapshot("lamp", "lamp.jdx", "100", "4");
  const Finished recorded = run({"record", "run", "--episodes", "3", "--scan-time", "100"});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  ASSERT_FALSE(HasFailure());
  const Finished processed =
      run({"process", "--dark", "dark.csv", "--mode", "dark-corrected", "run.EP1", "k.csv"});
  ASSERT_EQ(processed.status, 0) << processed.err;
  const Finished converted = run({"convert", "--csv", "run.EP1"});
  ASSERT_EQ(converted.status, 0) << converted.err;

  std::vector<std::string> spectrum;  // the CSV's rows after its header lines
  for (const std::string& line : SpectrumLines(FileText(file("lamp.csv")))) {
    if (!line.starts_with("#")) spectrum.push_back(line);
  }
  ASSERT_EQ(spectrum.size(), static_cast<std::size_t>(PixelCount) + 1);
  const Table kinetics = table("k.csv");
  const Table counts = table("run.EP1.csv");
  ASSERT_EQ(kinetics.lines.size(), static_cast<std::size_t>(PixelCount));
  ASSERT_EQ(counts.lines.size(), static_cast<std::size_t>(PixelCount));
  // JCAMP-DX leaves flagged pixels out and goes up the wavelengths, which
  // the default calibration's pixels do too.
  std::vector<std::string> jcamp;
  bool data = false;
  for (const std::string& line : SpectrumLines(FileText(file("lamp.jdx")))) {
    if (line.starts_with("##")) {
      data = line == "##XYPOINTS=(XY..XY)";
      continue;
    }
    if (data) jcamp.push_back(line.substr(0, line.find(',')));
  }
  std::size_t nextPair = 0;
  for (std::size_t p = 0; p < static_cast<std::size_t>(PixelCount); ++p) {
    const std::vector<std::string> row = CsvFields(spectrum[p + 1]);
    EXPECT_EQ(kinetics.lines[p][1], row[1]) << "pixel " << p;
    EXPECT_EQ(counts.lines[p][1], row[1]) << "pixel " << p;
    if (row.back().empty()) {
      ASSERT_LT(nextPair, jcamp.size());
      EXPECT_EQ(jcamp[nextPair++], row[1]) << "pixel " << p;
    }
  }
  EXPECT_EQ(nextPair, jcamp.size());
}

// A driver that lost one pixel's value in every second scan: with
// smoothing 3 each record it struck has the seven cells whose windows read
// the pixel flagged saturated, and no other cell loses its value; the
// records it spared keep every cell.
TEST_F(ProcessRecording, AValueLostInOnePixelFlagsOnlyItsWindowInTheRecordsItStruck) {
  constexpr int Lost = 600, K = 3;
  snapshot("dark", "dark.csv", "100", "4");
  snapshot("blank", "blank.csv", "100", "4");
  const Finished recorded = run({"record", "run", "--episodes", "4", "--scan-time", "100"},
                                "sample", {"RAZEZI_SIM_FAULT=nan:" + std::to_string(Lost) + "/2"});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  ASSERT_FALSE(HasFailure());
  const Finished processed = run({"process", "--dark", "dark.csv", "--reference", "blank.csv",
                                  "--smoothing", "3", "run.EP1", "a.csv"});
  ASSERT_EQ(processed.status, 0) << processed.err;

  const Table values = table("a.csv");
  const Table flags = table("a.csv.flags.csv");
  ASSERT_EQ(flags.lines.size(), static_cast<std::size_t>(PixelCount));
  // Every scan the instrument delivers counts, the recording's first one
  // (its header record's) too: the second, the fourth... hold the NaN.
  int struck = 0;
  for (std::size_t c = 2; c < flags.header.size(); ++c) {
    const bool hit = flags.lines[Lost][c] == "saturated";
    struck += hit ? 1 : 0;
    for (int p = Lost - 2 * K; p <= Lost + 2 * K; ++p) {
      const bool read = hit && std::abs(p - Lost) <= K;
      const auto& flag = flags.lines[static_cast<std::size_t>(p)][c];
      EXPECT_EQ(flag, read ? "saturated" : "") << "pixel " << p << ", column " << c;
      EXPECT_EQ(values.lines[static_cast<std::size_t>(p)][c].empty(), read)
          << "pixel " << p << ", column " << c;
    }
    for (std::size_t p = 9; p < flags.lines.size(); ++p) {
      if (std::abs(static_cast<int>(p) - Lost) > K) {
        EXPECT_NE(flags.lines[p][c], "saturated") << "pixel " << p << ", column " << c;
      }
    }
  }
  EXPECT_GE(struck, 1);
  EXPECT_LT(struck, static_cast<int>(flags.header.size()) - 2) << "every record struck";
}

// Recordings of flat counts, all without a description: the dark 100, 110
// and 120 (mean 110) with pixel 20 clipped once, the reference 1110 with
// pixels 30 to 32 at the dark's mean, the sample 410 in its header record,
// then 210 and 610 with pixel 40 below the dark in its last scan. The
// dark's and the reference's header records hold clipped scans: a header
// averaged with their data records would flag every pixel.
class SmallRecordings : public ProcessRecording {
protected:
  void SetUp() override {
    write("dark.EP1", {{100, {}}, {110, {{20, FullScaleCounts}}}, {120, {}}});
    write("white.EP1", {{1110, AtDark}, {1110, AtDark}});
    // A second stamp beyond full scale: pixel 0's slot is no count.
    write("sample.EP1", {{210, {}}, {610, {{40, 105}}}}, {100, 5000}, 410);
  }

  // Pixels 30 to 32 of the reference, wide enough for a smoothing window
  // of half-width 1 around pixel 31 to read nothing else.
  static inline const std::vector<std::pair<int, float>> AtDark{{30, 110}, {31, 110}, {32, 110}};

  struct Scanned {
    float counts;
    std::vector<std::pair<int, float>> pixels;  // pixel, counts
  };
  void write(const std::string& name, const std::vector<Scanned>& scans,
             const std::vector<float>& stamps = {}, float headerCounts = FullScaleCounts) const {
    Scan header = HeaderRecord(static_cast<float>(scans.size() + 1));
    std::fill(header.begin() + episodic::FirstScanSlot, header.end(), headerCounts);
    std::vector<Scan> records{header};
    for (std::size_t i = 0; i < scans.size(); ++i) {
      Scan record;
      record.fill(scans[i].counts);
      record[episodic::TimeSlot] = i < stamps.size() ? stamps[i] : 100.0F * (i + 1);
      for (const auto& [pixel, counts] : scans[i].pixels) {
        record[static_cast<std::size_t>(pixel)] = counts;
      }
      records.push_back(record);
    }
    WriteFile(file(name), FileBytes(records));
  }
};

TEST_F(SmallRecordings, ValuesAndFlagsOfEachRecordAgainstRecordedDarkAndReference) {
  for (const char* smoothing : {"0", "1"}) {
    SCOPED_TRACE(testing::Message() << "smoothing " << smoothing);
    const Finished done = run({"process", "--dark", "dark.EP1", "--reference", "white.EP1",
                               "--smoothing", smoothing, "sample.EP1", "a.csv"});
    ASSERT_EQ(done.status, 0) << done.err;
    const Table values = table("a.csv");
    const Table flags = table("a.csv.flags.csv");
    const std::vector<std::string> header{"pixel", "wavelength_nm", "0", "0.1", "5"};
    EXPECT_EQ(values.header, header);
    EXPECT_EQ(flags.header, header);
    ASSERT_EQ(values.lines.size(), static_cast<std::size_t>(PixelCount));
    ASSERT_EQ(flags.lines.size(), static_cast<std::size_t>(PixelCount));
    EXPECT_EQ(values.lines[0], (std::vector<std::string>{"0", "337.6", "", "", ""}));
    EXPECT_EQ(flags.lines[0], (std::vector<std::string>{"0", "337.6", "", "", ""}));

    // What each pixel's line holds, by column (the header record, then the
    // data records): its absorbance, or its flag.
    constexpr std::size_t Columns = 3;
    struct Expected {
      int pixel;
      double value[Columns];  // NaN where flagged
      const char* flag[Columns];
    };
    const double nan = std::nan("");
    const double header410 = -std::log10(0.3), first = 1, second = std::log10(2.0);
    const Expected expected[] = {
        // Pixel 1 next to the unrecorded pixel 0, whose slot holds a stamp
        // beyond full scale in the last record; the header record's first
        // pixels hold its fields.
        {1, {nan, first, second}, {"not_recorded", "", ""}},
        {8, {nan, first, second}, {"not_recorded", "", ""}},
        {9, {header410, first, second}, {"", "", ""}},
        {1000, {header410, first, second}, {"", "", ""}},
        {20, {nan, nan, nan}, {"saturated", "saturated", "saturated"}},
        {31, {nan, nan, nan}, {"reference_at_dark", "reference_at_dark", "reference_at_dark"}},
        {PixelCount - 1, {header410, first, second}, {"", "", ""}},
    };
    for (const Expected& e : expected) {
      const auto& line = values.lines[static_cast<std::size_t>(e.pixel)];
      const auto& flagged = flags.lines[static_cast<std::size_t>(e.pixel)];
      ASSERT_EQ(line.size(), 2 + Columns) << e.pixel;
      ASSERT_EQ(flagged.size(), 2 + Columns) << e.pixel;
      EXPECT_EQ(line[0], std::to_string(e.pixel));
      EXPECT_EQ(flagged[1], line[1]) << e.pixel;
      for (std::size_t c = 0; c < Columns; ++c) {
        EXPECT_EQ(flagged[2 + c], e.flag[c]) << "pixel " << e.pixel << ", column " << c;
        if (std::isnan(e.value[c])) {
          EXPECT_EQ(line[2 + c], "") << "pixel " << e.pixel << ", column " << c;
        } else {
          ASSERT_NE(line[2 + c], "") << "pixel " << e.pixel << ", column " << c;
          EXPECT_EQ(std::stof(line[2 + c]), static_cast<float>(e.value[c]))
              << "pixel " << e.pixel << ", column " << c;
        }
      }
    }
    // Below the dark in the last scan only; smoothed, its neighbours'
    // windows reach it and the dark's clipped pixel.
    EXPECT_EQ(values.lines[40][3], "1");
    EXPECT_EQ(flags.lines[40][3], "");
    EXPECT_EQ(flags.lines[40][4], std::string(smoothing) == "0" ? "sample_at_dark" : "");
    EXPECT_EQ(flags.lines[21][3], std::string(smoothing) == "0" ? "" : "saturated");
  }
}

// A recording of 40 episodes is 40 time points from its start: the header
// record holds the first scan from pixel 9 on, at time 0, and the
// description's start in UTC. Without its column the table began a record
// late, and a script took the second record's time for the start.
TEST_F(SmallRecordings, FaultGuardEachEpisodeFromTheHeaderRecordOnIsATimePoint) {
  constexpr int Episodes = 40;
  std::vector<Scanned> scans(Episodes - 1, Scanned{610, {}});
  std::vector<float> stamps;
  for (int r = 1; r < Episodes; ++r) stamps.push_back(100.0F * static_cast<float>(r));
  write("kinetics.EP1", scans, stamps, 410);
  SeriesDescription description;
  description.recordFile = "kinetics.EP1";
  description.startUtcMs = 1'797'000'000'000;
  description.scanTimeMs = 100;
  description.coefficients = {0.34536F, 0.000032F, 337.6F};
  description.episodesRequested = Episodes;
  WriteDescription(Utf8FromPath(file("kinetics.EP1")), description);
  // A dark and a reference without a description serve only a sample
  // without one: these copies say the virtual instrument, as the sample's
  // description does.
  for (const char* name : {"dark.EP1", "white.EP1"}) {
    std::filesystem::copy_file(file(name), file(std::string("virtual-") + name));
    description.recordFile = std::string("virtual-") + name;
    WriteDescription(Utf8FromPath(file(description.recordFile)), description);
  }

  for (const char* times : {"seconds", "iso"}) {
    SCOPED_TRACE(times);
    const Finished done = run({"process", "--dark", "virtual-dark.EP1", "--reference",
                               "virtual-white.EP1", "--times", times, "kinetics.EP1", "k.csv"});
    ASSERT_EQ(done.status, 0) << done.err;
    const Finished converted = run({"convert", "--csv", "--times", times, "kinetics.EP1"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    const Table values = table("k.csv");
    const Table flags = table("k.csv.flags.csv");
    ASSERT_EQ(values.header.size(), 2U + Episodes);
    // The times of convert's table, the start first.
    EXPECT_EQ(values.header, table("kinetics.EP1.csv").header);
    EXPECT_EQ(flags.header, values.header);
    EXPECT_EQ(values.header[2],
              std::string(times) == "iso" ? UtcText(description.startUtcMs) : "0");
    EXPECT_EQ(values.header[3],
              std::string(times) == "iso" ? UtcText(description.startUtcMs + 100) : "0.1");
    // The start's absorbance where the header holds the scan, its fields
    // not recorded.
    for (int p = 1; p < episodic::FirstScanSlot; ++p) {
      EXPECT_EQ(values.lines[static_cast<std::size_t>(p)][2], "") << "pixel " << p;
      EXPECT_EQ(flags.lines[static_cast<std::size_t>(p)][2], "not_recorded") << "pixel " << p;
    }
    for (const int p : {static_cast<int>(episodic::FirstScanSlot), 1000, PixelCount - 1}) {
      const auto& line = values.lines[static_cast<std::size_t>(p)];
      ASSERT_NE(line[2], "") << "pixel " << p;
      EXPECT_EQ(std::stof(line[2]), static_cast<float>(-std::log10(0.3))) << "pixel " << p;
      EXPECT_EQ(std::stof(line[3]), static_cast<float>(std::log10(2.0))) << "pixel " << p;
      EXPECT_EQ(flags.lines[static_cast<std::size_t>(p)][2], "") << "pixel " << p;
    }
  }
}

TEST_F(SmallRecordings, AFileThatIsNoUsableRecordingOrTableIsReported) {
  WriteFile(dir / "torn.EP1", FileText(dir / "sample.EP1").substr(0, 5000));
  write("header-only.EP1", {});
  Scan badCoefficients = HeaderRecord(2, 0.34536F, 0.000032F, 100);
  WriteFile(dir / "bad-c3.EP1", FileBytes({badCoefficients, DataRecord(1, 100)}));
  std::filesystem::create_directory(dir / "blocked.csv.flags.csv");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* reason;
  } cases[] = {
      {"TornSample",
       {"--dark", "dark.EP1", "--reference", "white.EP1", "torn.EP1", "a.csv"},
       "razezi-ep: torn.EP1: not an episodic record file: 5000 bytes, less than one record\n"},
      {"DarkWithoutDataRecords",
       {"--dark", "header-only.EP1", "--reference", "white.EP1", "sample.EP1", "a.csv"},
       "razezi-ep: header-only.EP1: a recording without a data record: nothing to average\n"},
      {"CoefficientsFailTheCheck",
       {"--dark", "dark.EP1", "--reference", "white.EP1", "bad-c3.EP1", "a.csv"},
       "razezi-ep: bad-c3.EP1: Spectro coefficient failure\n"},
      {"OutNoCsv",
       {"--dark", "dark.EP1", "--reference", "white.EP1", "sample.EP1", "a.jdx"},
       "razezi-ep: a.jdx: a recording is processed into a .csv table\n"},
      {"IsoTimesWithoutDescription",
       {"--dark", "dark.EP1", "--reference", "white.EP1", "--times", "iso", "sample.EP1", "a.csv"},
       "--times iso: no description "},
      {"FlagsTableCannotBeWrittenLeavesNeitherTable",
       {"--dark", "dark.EP1", "--reference", "white.EP1", "sample.EP1", "blocked.csv"},
       "razezi-ep: blocked.csv.flags.csv: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"process"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Finished done = run(arguments);
    EXPECT_EQ(done.status, 1) << c.name;
    EXPECT_THAT(done.err, HasSubstr(c.reason)) << c.name;
    for (const char* left : {"a.csv", "a.csv.flags.csv", "a.jdx", "blocked.csv"}) {
      EXPECT_FALSE(exists(left)) << c.name << ": " << left;
    }
  }
  const Finished isoOfSpectrum = run({"process", "--dark", "dark.EP1", "--reference", "white.EP1",
                                      "--times", "iso", "scene", "a.csv"});
  EXPECT_EQ(isoOfSpectrum.status, 2);
  EXPECT_THAT(isoOfSpectrum.err, HasSubstr("--times goes with a recording"));
}

// A recording written over while it is read would be lost, and the table
// with it; a dark or reference written over, lost.
TEST_F(SmallRecordings, FaultGuardWhatIsWrittenNeverTakesThePlaceOfAnInput) {
  std::filesystem::copy_file(file("sample.EP1"), file("run.csv"));
  std::filesystem::copy_file(file("white.EP1"), file("a.csv.flags.csv"));
  const struct {
    std::vector<std::string> arguments;
    const char* reason;
  } cases[] = {
      {{"--dark", "dark.EP1", "--reference", "white.EP1", "run.csv", "run.csv"},
       "razezi-ep: run.csv is the sample: it would be written over; choose another name\n"},
      {{"--dark", "run.csv", "--reference", "white.EP1", "sample.EP1", "./run.csv"},
       "razezi-ep: ./run.csv is the dark: it would be written over; choose another name\n"},
      {{"--dark", "dark.EP1", "--reference", "a.csv.flags.csv", "sample.EP1", "a.csv"},
       "razezi-ep: a.csv.flags.csv is the reference: it would be written over; choose another "
       "name\n"},
  };
  const std::string sample = FileText(file("run.csv")), white = FileText(file("white.EP1"));
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"process"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Finished done = run(arguments);
    EXPECT_EQ(done.status, 1) << c.arguments.back();
    EXPECT_EQ(done.err, c.reason);
    EXPECT_TRUE(FileText(file("run.csv")) == sample) << "the recording changed";
    EXPECT_TRUE(FileText(file("a.csv.flags.csv")) == white) << "the reference changed";
    EXPECT_FALSE(exists("a.csv"));
  }
}

// Which darks and references serve which recordings, by the recordings'
// descriptions: a recording without one is 100 ms on an unknown instrument.
TEST_F(SmallRecordings, TheDescriptionsScanTimeAndInstrumentDecideWhatServes) {
  snapshot("dark", "dark.csv", "100", "1");
  snapshot("blank", "white.csv", "100", "1");
  ASSERT_FALSE(HasFailure());
  for (const char* name : {"described-dark.EP1", "described-white.EP1"}) {
    std::filesystem::copy_file(file(std::string(name).substr(10)), file(name));
  }
  const auto describe = [this](const std::string& recordFile, SeriesInstrument::Kind kind,
                               const std::string& instrumentFile, int scanTimeMs) {
    SeriesDescription description;
    description.recordFile = recordFile;
    description.startUtcMs = 1'797'000'000'000;
    description.instrument = {kind, instrumentFile, {}};
    description.scanTimeMs = scanTimeMs;
    description.coefficients = {0.34536F, 0.000032F, 337.6F};
    description.episodesRequested = 3;
    WriteDescription(Utf8FromPath(file(recordFile)), description);
  };
  using Kind = SeriesInstrument::Kind;
  describe("described-dark.EP1", Kind::Virtual, "", 100);
  describe("described-white.EP1", Kind::Virtual, "", 100);
  const std::string plain = "sample.EP1";
  const auto sample = [&](const std::string& name, Kind kind, const std::string& instrumentFile,
                          int scanTimeMs) {
    std::filesystem::copy_file(file(plain), file(name));
    describe(name, kind, instrumentFile, scanTimeMs);
    return name;
  };
  const std::string virtual100 = sample("virtual100.EP1", Kind::Virtual, "", 100);
  const std::string replay100 = sample("replay100.EP1", Kind::Replay, "run.EP1", 100);
  const std::string virtual50 = sample("virtual50.EP1", Kind::Virtual, "", 50);
  const std::string driver = sample("driver.EP1", Kind::Driver, "/opt/hv/libhvdll.so", 100);
  std::filesystem::copy_file(file(plain), dir / "not-json.EP1");
  WriteFile(dir / "not-json.EP1.json", "{\"format\": ");

  const struct {
    std::string sample, dark, reference;
    int status;
    std::string err;  // a part of it
  } cases[] = {
      {plain, "dark.EP1", "white.EP1", 0, ""},
      {plain, "dark.csv", "white.csv", 1,
       "The dark and reference were taken on the virtual instrument, the sample on an unknown "
       "instrument: take a new dark and reference\n"},
      {virtual100, "dark.csv", "white.csv", 0, ""},
      {virtual100, "described-dark.EP1", "described-white.EP1", 0, ""},
      {virtual100, "dark.EP1", "white.EP1", 1,
       "The dark and reference were taken on an unknown instrument, the sample on the virtual "
       "instrument: take a new dark and reference\n"},
      {virtual100, "dark.csv", "white.EP1", 1,
       "The reference was taken on an unknown instrument, the sample on the virtual "
       "instrument: take a new reference\n"},
      {replay100, "dark.csv", "white.csv", 0, ""},
      {virtual50, "dark.csv", "white.csv", 1,
       "The dark and reference were taken at 100 ms, the sample at 50 ms: take a new dark and "
       "reference\n"},
      {driver, "dark.csv", "white.csv", 1,
       "The dark and reference were taken on the virtual instrument, the sample on "
       "/opt/hv/libhvdll.so: take a new dark and reference\n"},
      {"not-json.EP1", "dark.EP1", "white.EP1", 0,
       "not-json.EP1: its description not-json.EP1.json is ignored ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample + " against " + c.dark + " and " + c.reference);
    const Finished done =
        run({"process", "--dark", c.dark, "--reference", c.reference, c.sample, "a.csv"});
    EXPECT_EQ(done.status, c.status) << done.err;
    EXPECT_EQ(exists("a.csv"), c.status == 0);
    if (c.err.empty()) {
      EXPECT_EQ(done.err, "");
    } else {
      EXPECT_THAT(done.err, HasSubstr(c.err));
    }
    std::filesystem::remove(dir / "a.csv");
    std::filesystem::remove(dir / "a.csv.flags.csv");
  }
}

}  // namespace
}  // namespace razezi::test
