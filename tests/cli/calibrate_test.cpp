// razezi-ep calibrate on the virtual instrument and on its recordings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "conversion_fixtures.h"
#include "temp_dir.h"
#include "tool_process.h"

namespace razezi::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Holds the settings file's c1 to c3; at() gives the wavelength in nm at pixel p.
struct Coefficients {
  double c1, c2, c3;
  double at(double p) const { return c3 + c1 * p + c2 * p * p; }
};

// Built from float literals, so the doubles hold the float-rounded values.
const Coefficients Settings{0.34536F, 0.000032F, 337.6F};

// Adds offsetNm and scales the pixel-dependent part by dispersion. Example: at pixel 2000,
// Settings gives 337.6 + 690.72 + 128 = 1156.32 nm, while Off(12, 1.025) gives 349.6 + 839.188 =
// 1188.788 nm, about 32.5 nm more.
Coefficients Off(double offsetNm, double dispersion) {
  return {Settings.c1 * dispersion, Settings.c2 * dispersion, Settings.c3 + offsetNm};
}

std::string SimCalibration(const Coefficients& c) {
  char text[120];
  // %.17g prints each double with enough digits to read back the same value.
  std::snprintf(text, sizeof text, "RAZEZI_SIM_CALIBRATION=%.17g,%.17g,%.17g", c.c1, c.c2, c.c3);
  return text;
}

class Calibrate : public testing::Test {
protected:
  // The environment entry that points the tool at dir/config instead of the user's own settings.
  std::string config() const { return SettingsFolderSetting(dir / "config"); }
  // The virtual instrument's: the calibration of the copy a user trains on.
  std::filesystem::path settingsFile() const {
    return VirtualInstrumentSettingsFolder(dir / "config") / "RAZezi.ini";
  }
  // Prepends the calibrate command and always adds the config entry, so no run touches settings
  // outside the temporary folder. Each run is limited to 60 seconds.
  Finished run(std::vector<std::string> arguments, std::vector<std::string> environment) const {
    arguments.insert(arguments.begin(), "calibrate");
    environment.push_back(config());
    ToolOptions options;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    return RunToEnd(dir.path(), options, 60s);
  }
  // The coefficients the settings file holds.
  Coefficients saved() const {
    // Keys missing from the file stay 0 because c is value-initialised. stod reads the leading
    // number and leaves the trailing carriage return of each line.
    std::istringstream lines(FileText(settingsFile()));
    Coefficients c{};
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("c1=")) c.c1 = std::stod(line.substr(3));
      if (line.starts_with("c2=")) c.c2 = std::stod(line.substr(3));
      if (line.starts_with("c3=")) c.c3 = std::stod(line.substr(3));
    }
    return c;
  }
  double worstErrorNm(const Coefficients& truth) const {
    const Coefficients now = saved();
    double worst = 0;
    for (int p = 0; p < PixelCount; ++p) {
      // Compares over every pixel, so the largest error usually lies at one end of the detector.
      worst = std::max(worst, std::abs(now.at(p) - truth.at(p)));
    }
    return worst;
  }

  TempDir dir;
};

struct SourceCase {
  const char* name;
  Coefficients truth;
  bool fromRecording;
  double mostErrorNm;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class CalibrateFrom : public Calibrate, public testing::WithParamInterface<SourceCase> {};

TEST_P(CalibrateFrom, PrintsTheFitAndSavesCoefficientsThatPlaceTheLinesTruly) {
  const SourceCase& c = GetParam();
  const std::string sim = SimCalibration(c.truth);
  Finished calibrated;
  // The recording is made with the simulated calibration, then calibrated without it, so only the
  // recorded scans can supply the lines.
  if (c.fromRecording) {
    ToolOptions record;
    record.arguments = {"record", "run", "--episodes", "10"};
    record.environment = {sim, config()};
    const Finished recorded = RunToEnd(dir.path(), record, 60s);
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    // The instrument is no longer there: only the recording speaks.
    calibrated = run({"--from", "run.EP1", "--save"}, {});
  } else {
    calibrated = run({"--scans", "5", "--save"}, {sim});
  }

  ASSERT_EQ(calibrated.status, 0) << calibrated.err;
  EXPECT_THAT(calibrated.out, StartsWith("Hg-Ar lamp lines (air wavelengths): "));
  EXPECT_THAT(calibrated.out, HasSubstr("RMS residual: "));
  EXPECT_THAT(calibrated.out, HasSubstr("Saved to " + settingsFile().string()));
  // The file uses CRLF line ends, and c4 is written as zero with twelve decimals.
  EXPECT_THAT(FileText(settingsFile()), HasSubstr("\r\nc4=0.000000000000\r\n"));
  EXPECT_LT(worstErrorNm(c.truth), c.mostErrorNm);

  // The values printed as c1 to c3 are the settings file's, ready to paste;
  // the dialog's doubled and quadrupled forms go by the dialog's labels. The
  // dialog's "New" pasted into convert --coefficients gave 2291 nm for 1180.
  std::map<std::string, std::string> printed;
  std::istringstream lines(calibrated.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string label, now, next;
    // Only lines of at least three words count; the third word, the new value, is kept under the
    // first. Other lines that happen to have three words add harmless entries.
    if (words >> label >> now >> next) printed[label] = next;
  }
  std::string pasted;
  for (const char* key : {"c1", "c2", "c3"}) {
    EXPECT_THAT(FileText(settingsFile()),
                HasSubstr("\r\n" + std::string(key) + "=" + printed[key] + "\r\n"))
        << key << " printed as " << printed[key];
    // Joined with commas in c1, c2, c3 order; the output must repeat this string after the convert
    // hint.
    pasted += (pasted.empty() ? "" : ",") + printed[key];
  }
  EXPECT_THAT(calibrated.out, HasSubstr("\nUnit 1 c1 (the dialog's 2 x c1)   "));
  EXPECT_THAT(calibrated.out, HasSubstr("\nUnit 1 c2 (the dialog's 4 x c2)   "));
  EXPECT_THAT(calibrated.out, HasSubstr("\nNew, for convert --coefficients: " + pasted + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CalibrateFrom,
    testing::Values(SourceCase{"MiscalibratedRecording", Off(12, 1.025), true, 0.05},
                    SourceCase{"RightRecording", Settings, true, 0.02},
                    SourceCase{"MiscalibratedInstrument", Off(12, 1.025), false, 0.05}));

// Calibrating the copy a user trains on starts from the real instrument's
// calibration and must never change it: it changed the very file the real
// instrument's program reads.
TEST_F(Calibrate, VirtualInstrumentSavesIntoItsOwnCopyOfTheInstrumentsSettings) {
  // The real instrument's file, one folder above the virtual instrument's copy.
  const std::filesystem::path real = dir / "config" / "RaZezi" / "RAZezi.ini";
  const std::string realSettings =
      "[Cal]\r\nc1=0.34536\r\nc2=0.000032\r\nc3=337.6\r\n[Lab]\r\nbench=2\r\n";
  std::filesystem::create_directories(real.parent_path());
  WriteFile(real, realSettings);

  const Finished calibrated = run({"--scans", "5", "--save"}, {SimCalibration(Off(12, 1.025))});

  ASSERT_EQ(calibrated.status, 0) << calibrated.err;
  EXPECT_EQ(FileText(real), realSettings);
  EXPECT_LT(worstErrorNm(Off(12, 1.025)), 0.05);
  // The [Lab] section appears nowhere except in the real file, so finding it proves the copy
  // started from that file.
  EXPECT_THAT(FileText(settingsFile()), HasSubstr("[Lab]\r\nbench=2\r\n")) << "not a copy";
}

// Three Gaussian lines over the dark level: Hg 435.8 and 546.1 nm and Ar
// 912.3 nm where the default calibration puts them.
Scan ThreeLines() {
  Scan scan;
  for (int p = 0; p < PixelCount; ++p) {
    // Peaks are sampled at pixel centres rather than integrated over each pixel as ScanOf does.
    // Each is then rounded to whole counts.
    double counts = 300;
    for (const double centre : {277.31, 573.20, 1465.15}) {
      counts += 1000 * std::exp(-0.5 * (p - centre) * (p - centre) / (1.2 * 1.2));
    }
    scan[p] = static_cast<float>(std::round(counts));
  }
  return scan;
}

TEST_F(Calibrate, RecordingOfThreeLinesIsRefusedWithTheReasonAndNothingSaved) {
  // A header record followed by two data records of the same scan.
  WriteFile(dir / "three.EP1", FileBytes({HeaderRecord(2), ThreeLines(), ThreeLines()}));

  const Finished refused = run({"--from", "three.EP1", "--save"}, {});

  // A refusal exits with 1, unlike usage errors, which exit with 2; stdout stays empty and no
  // settings file is made.
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "razezi-ep: Calibration refused: 3 lamp lines identified (of 3 found), at least 5 "
            "are needed.\n");
  EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

// The box's lines were broken by bare carriage returns, which a terminal
// writes over each other.
TEST_F(Calibrate, FaultGuardTheStartUpFailureReadsAsLinesOnATerminal) {
  // The variable makes the simulated instrument fail to open.
  const Finished failed = run({"--scans", "2"}, {"RAZEZI_SIM_FAIL_OPEN=1"});

  EXPECT_EQ(failed.status, 1);
  EXPECT_THAT(failed.err, StartsWith("razezi-ep: Hardware Interface Problem...\n1. "));
  // The message may hold several numbered lines, but no carriage return may remain.
  EXPECT_EQ(failed.err.find('\r'), std::string::npos) << failed.err;
}

TEST_F(Calibrate, RecordingWithoutDataRecordsFails) {
  WriteFile(dir / "header.EP1", FileBytes({HeaderRecord(2)}));

  const Finished failed = run({"--from", "header.EP1"}, {});

  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "razezi-ep: header.EP1 holds no data record\n");
}

class CalibrateArguments : public Calibrate,
                           public testing::WithParamInterface<std::vector<std::string>> {};

// Every case exits with 2 and leaves no settings file behind.
TEST_P(CalibrateArguments, ThatCannotBeActedOnAreUsageErrors) {
  const Finished refused = run(GetParam(), {});

  EXPECT_EQ(refused.status, 2);
  EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CalibrateArguments,
    testing::Values(std::vector<std::string>{"--scans", "0"},
                    std::vector<std::string>{"--scans", "1001"},
                    std::vector<std::string>{"--scans", "x"}, std::vector<std::string>{"--scans"},
                    std::vector<std::string>{"--scans", "5", "--from", "run.EP1"},
                    std::vector<std::string>{"--bogus"}));

}  // namespace
}  // namespace razezi::test
