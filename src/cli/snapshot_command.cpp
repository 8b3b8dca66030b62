// razezi-ep snapshot: one averaged spectrum of counts from the instrument,
// written as a spectrum file.
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "acquisition/scan_cycle.h"
#include "calibration/settings_location.h"
#include "cli/command.h"
#include "cli/headless_platform.h"
#include "cli/spectrum_options.h"
#include "cli/spectrum_report.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "driver/driver_library.h"
#include "measurement/spectrum_files.h"
#include "measurement/utc_time.h"
#include "platform/failure.h"
#include "platform/version.h"

namespace razezi::cli {
namespace {

constexpr std::string_view Usage =
    "usage: razezi-ep snapshot OUT [--average N] [--smoothing K] [--scan-time MS]\n"
    "\n"
    "Opens the instrument as the program does, averages its next N complete\n"
    "scans and writes the spectrum of counts to OUT: CSV when OUT ends in\n"
    "\".csv\", JCAMP-DX when it ends in \".jdx\". A pixel that reached full\n"
    "scale in any of the scans is flagged \"saturated\" and has no value. The\n"
    "CSV serves as the dark, the reference or the sample of 'razezi-ep\n"
    "process'.\n"
    "\n"
    "  --average N     the number of complete scans averaged, 1 to 1000\n"
    "                  (default 1)\n"
    "  --smoothing K   the half-width of the boxcar applied to the mean, 0 to 50\n"
    "                  (default 0)\n"
    "  --scan-time MS  the scan time in milliseconds, 1 to 60000, for this\n"
    "                  spectrum (default: the settings file's, 100 unless Setup >\n"
    "                  Scan Time... changed it)\n"
    "\n"
    "Prints nothing; stderr counts the flagged pixels, when there are any.\n"
    "\n"
    "Exit status: 0 written, 1 the instrument failed or OUT could not be\n"
    "written (the reason on stderr), 2 bad arguments.\n";

// Averages the instrument's next complete scans, through the program's
// start-up and scan cycle. Raises Failure when they cannot be had.
void TakeScans(Unit& unit, HeadlessPlatform& platform, SpectrumAverager& average,
               std::string& trouble) {
  unit.StartupBegun = true;
  OpenSpectrometer(unit);
  if (unit.DeviceClosed || platform.ended() || !unit.Spectrum) {
    throw Failure(trouble.empty() ? "the instrument start-up did not complete" : trouble);
  }
  unit.GraphSuppressed = true;
  // Read once per scan time, as a series does: no tick finds the scan
  // unfinished only to wait the timer's whole interval again.
  platform.timer().setInterval(unit.ScanTimeMs);
  std::uint64_t seen = unit.ScansTaken;
  platform.run(
      [&] {
        DoScan(unit);
        if (unit.ScansTaken != seen) {
          seen = unit.ScansTaken;
          average.add(*unit.Spectrum);
        }
        if (average.complete() || !trouble.empty()) platform.quit();
      },
      [] {});
  if (!average.complete()) {
    throw Failure(trouble.empty() ? "the scans ended before the average was complete" : trouble);
  }
}

int RunSnapshot(const Invocation& call) {
  const SnapshotOptions options = ParseSnapshotOptions(call.arguments);
  HeadlessPlatform platform;
  Unit unit(platform, LinkedDriver(), SettingsFilePath(LinkedDriver()));
  if (options.scanTimeMs) {
    unit.ScanTimeMs = *options.scanTimeMs;
    unit.ScanTimeGiven = true;
  }
  std::string trouble;
  // Nobody answers a box here: an error box is the end of the scans.
  platform.setBoxReporter([&](BoxType type, std::string_view text) {
    if (type == BoxType::Error || type == BoxType::Warning) trouble = std::string(text);
  });
  const auto shutDown = [&] {
    if (unit.StartupBegun) CloseSpectrometer(unit);
    platform.runExitHooks();
  };
  try {
    const auto average = std::make_unique<SpectrumAverager>(options.averaged);
    TakeScans(unit, platform, *average, trouble);
    SpectrumSettings settings;
    settings.takenUtc = UtcTimeText(std::chrono::system_clock::now());
    settings.scanTimeMs = unit.ScanTimeMs;
    settings.scans = options.averaged;
    settings.coefficients = {unit.cal.CalC1[1], unit.cal.CalC2[1], unit.cal.CalC3[1]};
    settings.instrument = InstrumentIdentity(unit.driver);
    shutDown();

    const auto scratch = std::make_unique<ChainScratch>();
    const auto counts = std::make_unique<ProcessedSpectrum>();
    Process(DisplayMode::Counts, average->result(), nullptr, nullptr, options.smoothing, *scratch,
            *counts);
    const auto wavelengths =
        std::make_unique<std::array<double, PixelCount>>(WavelengthsNm(settings.coefficients));
    SpectrumExport file;
    file.programVersion = Version;
    file.sample = settings;
    file.counts = &average->result();
    file.smoothing = options.smoothing;
    file.processed = counts.get();
    file.wavelengthsNm = wavelengths.get();
    WriteSpectrumFile(options.out, file);
    ReportFlags(call.err, *counts);
    return ExitSuccess;
  } catch (const std::exception& failure) {
    try {
      shutDown();
    } catch (const std::exception&) {
      // The failure that brought us here is the one worth telling.
    }
    call.err << ToolName << ": " << failure.what() << std::endl;
    return ExitFailure;
  }
}

const CommandRegistration registration{
    {"snapshot", "write one averaged spectrum of counts as CSV or JCAMP-DX", Usage, RunSnapshot}};

}  // namespace
}  // namespace razezi::cli
