// razezi-ep snapshot and process on the virtual instrument's scenes: the
// dark, the blank and the sample through its reference absorber.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/spectrum_options.h"
#include "measurement/spectrum_files.h"
#include "platform/utf8_path.h"
#include "scene_tool_fixture.h"
#include "sim/absorber.h"
#include "temp_dir.h"
#include "tool_process.h"

namespace razezi::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// One row of a spectrum file, by column name.
using Row = std::map<std::string, std::string>;

// Splits on '\n', so only newline-terminated lines count, and text after the last newline is
// dropped. Lines starting with '#' (the "# scan_time_ms: 400" kind of header) are skipped. The
// first remaining line names the columns. For example, "# x\nwavelength_nm,flag\n420.1,\n" gives
// one row, {wavelength_nm: "420.1", flag: ""}.
std::vector<Row> CsvRows(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (!line.starts_with("#")) lines.push_back(line);
  }
  std::vector<Row> rows;
  // An empty or missing file (FileText gives "") yields no rows, which the size assertions then
  // report.
  if (lines.empty()) return rows;
  const std::vector<std::string> columns = CsvFields(lines.front());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = CsvFields(lines[i]);
    Row row;
    // Stops at whichever runs out first: surplus fields are dropped, and a column with no field is
    // left out of the row, so row.at on it throws.
    for (std::size_t c = 0; c < columns.size() && c < fields.size(); ++c) {
      row[columns[c]] = fields[c];
    }
    rows.push_back(row);
  }
  return rows;
}

// The wavelengths of ##XYPOINTS=(XY..XY).
std::vector<double> JcampWavelengths(const std::string& text) {
  std::vector<double> x;
  // The search string includes the newline, so only a header line ending exactly there matches.
  // Without it the result is empty.
  const std::size_t data = text.find("##XYPOINTS=(XY..XY)\n");
  if (data == std::string::npos) return x;
  // Searching from the header's start finds the newline that ends the header itself, so reading
  // begins on the first data line.
  std::size_t start = text.find('\n', data) + 1;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line.starts_with("##")) break;
    // Takes the text before the first comma as x. For "500.2,0.13" that is 500.2. A line that does
    // not start with a number makes stod throw.
    x.push_back(std::stod(line.substr(0, line.find(','))));
  }
  return x;
}

// Adds reading and writing of files in the test's own folder to the scene fixture.
class SpectrumTool : public SceneTool {
protected:
  // The name is taken as UTF-8, and a missing file reads as "".
  std::string text(const std::string& name) const { return FileText(dir / PathFromUtf8(name)); }

  static void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
};

TEST_F(SpectrumTool, MeasuresTheVirtualAbsorberAtEachBandWithinTwoPercent) {
  snapshot("dark", "dark.csv", "100", "64");
  snapshot("blank", "blank.csv", "100", "64");
  snapshot("sample", "sample.csv", "100", "64");
  // An ASSERT inside the snapshot helper only returns from the helper, so the test checks for a
  // failure itself before processing files that may not exist.
  ASSERT_FALSE(HasFailure());
  const Finished processed = run({"process", "--dark", "dark.csv", "--reference", "blank.csv",
                                  "--mode", "absorbance", "sample.csv", "absorbance.csv"});
  ASSERT_EQ(processed.status, 0) << processed.err;

  const std::vector<Row> rows = CsvRows(text("absorbance.csv"));
  // The output has one row per pixel of the instrument.
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(PixelCount));
  for (const Row& row : rows) {
    const double nm = std::stod(row.at("wavelength_nm"));
    // Inside 420–900 nm every pixel must have a value and no flag. Outside that range the light
    // may be too weak, so flags are allowed there.
    if (nm >= 420 && nm <= 900) {
      EXPECT_EQ(row.at("flag"), "") << nm << " nm";
      EXPECT_NE(row.at("absorbance"), "") << nm << " nm";
    }
  }
  for (const sim::AbsorberBand& band : sim::kAbsorberBands) {
    std::vector<const Row*> nearest;
    for (const Row& row : rows) nearest.push_back(&row);
    // partial_sort orders only the five rows closest to the band's peak, which needs at least five
    // rows (the size check above ensures it).
    std::partial_sort(nearest.begin(), nearest.begin() + 5, nearest.end(),
                      [&band](const Row* a, const Row* b) {
                        return std::abs(std::stod(a->at("wavelength_nm")) - band.peakNm) <
                               std::abs(std::stod(b->at("wavelength_nm")) - band.peakNm);
                      });
    // Both the measured and the formula values are averaged over the same five wavelengths, so the
    // comparison does not depend on where the pixels fall around the peak.
    double measured = 0, formula = 0;
    for (int i = 0; i < 5; ++i) {
      measured += std::stod(nearest[i]->at("absorbance")) / 5;
      formula += sim::AbsorberAbsorbance(std::stod(nearest[i]->at("wavelength_nm"))) / 5;
    }
    // Printed so that a run's log shows how close each band came, even when it passes.
    std::cout << "absorbance at " << band.peakNm << " nm: measured " << measured << ", formula "
              << formula << "\n";
    // The tolerance is 0.01 plus 2% of the formula. For a formula of 0.5 that allows ±0.02.
    EXPECT_NEAR(measured, formula, 0.01 + 0.02 * formula) << band.peakNm << " nm";
  }
}

TEST_F(SpectrumTool, SaturatedBlankAt400MsIsFlaggedInItsSnapshotAndAsTheReference) {
  snapshot("dark", "dark.csv", "400", "4");
  snapshot("blank", "blank.csv", "400", "4");
  // The blank is also written as JCAMP, to check below that clipped pixels are left out of that
  // format.
  snapshot("blank", "blank.jdx", "400", "4");
  snapshot("sample", "sample.csv", "400", "4");
  ASSERT_FALSE(HasFailure());
  for (const char* out : {"absorbance.csv", "absorbance.jdx"}) {
    const Finished processed =
        run({"process", "--dark", "dark.csv", "--reference", "blank.csv", "sample.csv", out});
    ASSERT_EQ(processed.status, 0) << processed.err;
    // Both output formats report the saturated count on stderr while still exiting with 0.
    EXPECT_THAT(processed.err, HasSubstr(" pixels saturated\n"));
  }

  // From 500 to 900 nm every pixel of the blank clipped.
  const auto clipped = [](double nm) { return nm >= 500 && nm <= 900; };
  const std::vector<Row> blank = CsvRows(text("blank.csv"));
  const std::vector<Row> absorbance = CsvRows(text("absorbance.csv"));
  ASSERT_EQ(blank.size(), static_cast<std::size_t>(PixelCount));
  ASSERT_EQ(absorbance.size(), static_cast<std::size_t>(PixelCount));
  // The rows of blank and absorbance are matched by index p. The wavelength is read from the blank
  // only.
  for (std::size_t p = 0; p < blank.size(); ++p) {
    const double nm = std::stod(blank[p].at("wavelength_nm"));
    if (!clipped(nm)) continue;
    EXPECT_EQ(blank[p].at("flag"), "saturated") << nm;
    EXPECT_EQ(blank[p].at("counts"), "") << nm;
    // A clipped pixel keeps 4095 in max_counts while its counts field is empty.
    EXPECT_EQ(blank[p].at("max_counts"), "4095") << nm;
    EXPECT_EQ(absorbance[p].at("flag"), "saturated") << nm;
    EXPECT_EQ(absorbance[p].at("absorbance"), "") << nm;
    EXPECT_EQ(absorbance[p].at("reference"), "") << nm;
  }
  for (const char* file : {"blank.jdx", "absorbance.jdx"}) {
    const std::vector<double> x = JcampWavelengths(text(file));
    // The file must have data, and none of it may lie in the clipped range, so clipped pixels are
    // omitted rather than written as empty.
    EXPECT_FALSE(x.empty()) << file;
    EXPECT_TRUE(std::none_of(x.begin(), x.end(), clipped)) << file;
  }
}

// A driver that loses one pixel's value in every scan: with smoothing 3 the
// seven pixels whose windows read it are saturated, in the snapshot and in
// the spectrum processed from it with that snapshot as its reference, and
// every file reads back; no pixel beyond them loses its value.
TEST_F(SpectrumTool, AValueLostInOnePixelFlagsOnlyTheSmoothingWindowsThatReadItGuardsASpoiledRest) {
  // K is the smoothing half-width, matching "--smoothing 3". The window spans 2·3+1 = 7 pixels, so
  // pixels 597 to 603 read the lost pixel 600.
  constexpr int Lost = 600, K = 3;
  for (const std::string value : {"nan", "inf"}) {
    SCOPED_TRACE(value);
    // For example "RAZEZI_SIM_FAULT=nan:600": the virtual instrument loses pixel 600 in every
    // scan.
    const std::vector<std::string> fault{"RAZEZI_SIM_FAULT=" + value + ":" + std::to_string(Lost)};
    // This local lambda hides the fixture's snapshot. It gives the fault to the blank and the
    // sample, but not to the dark.
    const auto snapshot = [&](const std::string& scene, const std::string& out) {
      const Finished done = run({"snapshot", out, "--average", "4", "--smoothing", "3"}, scene,
                                scene == "dark" ? std::vector<std::string>{} : fault);
      ASSERT_EQ(done.status, 0) << done.err;
    };
    snapshot("dark", "dark.csv");
    snapshot("blank", "blank.csv");
    snapshot("sample", "sample.csv");
    ASSERT_FALSE(HasFailure());
    for (const char* out : {"absorbance.csv", "absorbance.jdx"}) {
      const Finished processed = run({"process", "--dark", "dark.csv", "--reference", "blank.csv",
                                      "--smoothing", "3", "sample.csv", out});
      ASSERT_EQ(processed.status, 0) << processed.err;
    }
    for (const char* file : {"blank.csv", "sample.csv", "absorbance.csv"}) {
      const std::vector<Row> rows = CsvRows(text(file));
      ASSERT_EQ(rows.size(), static_cast<std::size_t>(PixelCount)) << file;
      // The lost value appears as "inf" in max_counts for both "nan" and "inf", in every file
      // including the processed one.
      EXPECT_EQ(rows[Lost].at("max_counts"), "inf") << file;
      for (int p = 0; p < PixelCount; ++p) {
        // A pixel is inside the window when it lies within K of the lost pixel. For example, p =
        // 603 is inside, and 604 is not.
        const bool read = std::abs(p - Lost) <= K;
        const std::string& flag = rows[static_cast<std::size_t>(p)].at("flag");
        // Beyond the windows, a pixel where the light is too weak for an
        // absorbance has that flag, and none is saturated.
        if (read) {
          EXPECT_EQ(flag, "saturated") << file << " " << p;
        } else {
          EXPECT_NE(flag, "saturated") << file << " " << p;
        }
      }
    }
    const std::string absorbance = text("absorbance.jdx");
    // The JCAMP output must hold no text for a lost value, either as nan or as inf.
    EXPECT_EQ(absorbance.find("nan"), std::string::npos);
    EXPECT_EQ(absorbance.find("inf"), std::string::npos);
    // What snapshot wrote, process reads: as the sample and as a dark.
    const Finished again =
        run({"process", "--dark", "sample.csv", "--mode", "dark-corrected", "blank.csv", "x.csv"});
    EXPECT_EQ(again.status, 0) << again.err;
  }
}

// Every part that no longer serves is named, in the window's words, so that
// one run tells all there is to take again.
TEST_F(SpectrumTool, ProcessRefusesADarkOfAnotherScanTimeNamingBoth) {
  const struct {
    const char* dark;
    const char* reference;
    const char* reason;
  } cases[] = {
      {"100", "50", "The dark was taken at 100 ms, the sample at 50 ms: take a new dark"},
      {"50", "200", "The reference was taken at 200 ms, the sample at 50 ms: take a new reference"},
      {"100", "100",
       "The dark and reference were taken at 100 ms, the sample at 50 ms: take a new dark and "
       "reference"},
      {"100", "200",
       "The dark was taken at 100 ms and the reference at 200 ms, the sample at 50 ms: take a "
       "new dark and reference"},
  };
  // The sample is taken once at 50 ms. Each case overwrites dark.csv and blank.csv with its own
  // scan times.
  snapshot("sample", "sample.csv", "50", "1");
  for (const auto& c : cases) {
    snapshot("dark", "dark.csv", c.dark, "1");
    snapshot("blank", "blank.csv", c.reference, "1");
    ASSERT_FALSE(HasFailure());
    const Finished processed =
        run({"process", "--dark", "dark.csv", "--reference", "blank.csv", "sample.csv", "a.csv"});
    EXPECT_EQ(processed.status, 1) << c.reason;
    // The whole of stderr must be this one line, which names every file that is out of date.
    EXPECT_EQ(processed.err, "razezi-ep: " + std::string(c.reason) + "\n");
    // Refused processing writes no output file, so any a.csv found would come from the current
    // case.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.csv")) << c.reason;
  }
}

// The scan time given on the command line is the one the spectrum is
// taken and labelled at, whatever the settings file keeps; without it, the
// settings file's.
TEST_F(SpectrumTool, SnapshotTakesTheGivenScanTimeOverTheStoredOne) {
  // This is the same settings folder that run passes to the tool through SettingsFolderSetting(dir
  // / "config").
  const std::filesystem::path settings = VirtualInstrumentSettingsFolder(dir / "config");
  std::filesystem::create_directories(settings);
  // The stored scan time, 50 ms, is written with CRLF line ends.
  WriteText(settings / "RAZezi.ini", "[Acquisition]\r\nScanTimeMs=50\r\n");
  snapshot("dark", "given.csv", "400", "1");
  ASSERT_EQ(run({"snapshot", "stored.csv"}, "dark").status, 0);
  // The leading "\n" requires the scan time to be its own header line, not the file's first line.
  EXPECT_THAT(text("given.csv"), HasSubstr("\n# scan_time_ms: 400\n"));
  EXPECT_THAT(text("stored.csv"), HasSubstr("\n# scan_time_ms: 50\n"));
}

TEST_F(SpectrumTool, FailuresExitOneWithTheReason) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* scene;
    const char* reason;
  };
  // Each case fails at a different stage. The "purple" scene makes the instrument fail. The files
  // are missing. The file "scene" (written by run) is not a spectrum file. The output extension is
  // one the tool does not write.
  const Case cases[] = {
      {"InstrumentFails",
       {"snapshot", "a.csv"},
       "purple",
       "razezi-ep: Hardware Interface Problem...\n"},
      {"NoSuchSample",
       {"process", "--dark", "none.csv", "--reference", "none.csv", "none.csv", "a.csv"},
       "lamp",
       "razezi-ep: none.csv: File not found\n"},
      {"SampleNotOurs",
       {"process", "--dark", "scene", "--reference", "scene", "scene", "a.csv"},
       "dark",
       "razezi-ep: scene: line 1: no header line 'taken_utc' before the columns\n"},
      {"OutNeitherCsvNorJcamp",
       {"snapshot", "a.txt"},
       "dark",
       "razezi-ep: a.txt: a spectrum file is .csv or .jdx\n"},
  };
  for (const Case& c : cases) {
    const Finished done = run(c.arguments, c.scene);
    EXPECT_EQ(done.status, 1) << c.name;
    EXPECT_THAT(done.err, HasSubstr(c.reason)) << c.name;
    // No failure may leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.csv")) << c.name;
  }
}

TEST(SpectrumOptions, RefuseWhatTheCommandsCannotActOn) {
  using Parse = void (*)(std::span<const std::string_view>);
  // The lambdas discard the parsed options so that both parsers fit the one function-pointer type.
  const Parse snapshot = [](std::span<const std::string_view> a) { cli::ParseSnapshotOptions(a); };
  const Parse process = [](std::span<const std::string_view> a) { cli::ParseProcessOptions(a); };
  const struct {
    Parse parse;
    std::vector<std::string_view> arguments;
    const char* message;
  } cases[] = {
      {snapshot, {}, "snapshot takes one OUT file"},
      {snapshot, {"a.csv", "b.csv"}, "snapshot takes one OUT file"},
      {snapshot, {"a.csv", "--average", "0"}, "--average takes a whole number from 1 to 1000"},
      {snapshot, {"a.csv", "--average=1001"}, "--average takes a whole number from 1 to 1000"},
      {snapshot, {"a.csv", "--average", "-5"}, "--average takes a whole number from 1 to 1000"},
      {snapshot, {"a.csv", "--smoothing", "51"}, "--smoothing takes a whole number from 0 to 50"},
      {snapshot,
       {"a.csv", "--scan-time", "60001"},
       "--scan-time takes a whole number from 1 to 60000"},
      {snapshot, {"a.csv", "--scan-time"}, "--scan-time needs a value"},
      {snapshot, {"a.csv", "--average", "2", "--average", "3"}, "--average given twice"},
      {snapshot, {"a.csv", "--mode", "absorbance"}, "unknown option '--mode'"},
      {process, {"s.csv", "o.csv", "--reference", "r.csv"}, "--dark is required"},
      {process, {"s.csv", "o.csv", "--dark", "d.csv"}, "--reference is required"},
      {process,
       {"s.csv", "--dark", "d.csv", "--reference", "r.csv"},
       "process takes a SAMPLE file and an OUT file"},
      {process,
       {"s.csv", "o.csv", "--dark", "d.csv", "--reference", "r.csv", "--mode", "counts"},
       "--mode is absorbance, transmittance or dark-corrected, not 'counts'"},
      {process,
       {"s.EP1", "o.csv", "--dark", "d.csv", "--reference", "r.csv", "--times", "utc"},
       "--times takes seconds or iso, not 'utc'"},
  };
  for (const auto& c : cases) {
    // Each case must throw cli::UsageError whose text contains the message. Returning normally is
    // a failure, and any other exception escapes and fails the test.
    try {
      c.parse(c.arguments);
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const cli::UsageError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
  }
}

TEST(SpectrumOptions, TakeTheDefaultsAndDarkCorrectedWithoutAReference) {
  const std::vector<std::string_view> snapshot{"a.jdx"};
  // With only OUT given: averaging 1, smoothing 0, and no scan time, which leaves the settings
  // file's scan time in use.
  const cli::SnapshotOptions s = cli::ParseSnapshotOptions(snapshot);
  EXPECT_EQ(s.out, "a.jdx");
  EXPECT_EQ(s.averaged, 1);
  EXPECT_EQ(s.smoothing, 0);
  EXPECT_FALSE(s.scanTimeMs);

  const std::vector<std::string_view> process{
      "--dark", "d.csv", "--mode=dark-corrected", "--smoothing", "3", "s.csv", "o.csv"};
  const cli::ProcessOptions p = cli::ParseProcessOptions(process);
  EXPECT_EQ(p.mode, DisplayMode::DarkCorrected);
  // Dark-corrected mode needs no reference, and it stays empty.
  EXPECT_EQ(p.reference, "");
  EXPECT_EQ(p.smoothing, 3);
  EXPECT_EQ(p.sample, "s.csv");
  EXPECT_EQ(p.out, "o.csv");
}

}  // namespace
}  // namespace razezi::test
