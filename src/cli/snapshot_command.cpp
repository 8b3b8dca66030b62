// razezi-ep snapshot: one averaged spectrum of counts from the instrument,
// written as a spectrum file.
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/instrument_session.h"
#include "cli/spectrum_options.h"
#include "cli/spectrum_report.h"
#include "core/unit.h"
#include "driver/driver_library.h"
#include "measurement/spectrum_files.h"
#include "measurement/utc_time.h"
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
void TakeScans(InstrumentSession& session, SpectrumAverager& average) {
  // The session is opened here, before the unit's scan time and counters are read for the loop
  // below.
  session.open();
  Unit& unit = session.unit();
  // Read once per scan time, as a series does: no tick finds the scan
  // unfinished only to wait the timer's whole interval again.
  session.platform().timer().setInterval(unit.ScanTimeMs);
  // Starting from the current count means a spectrum already present when the loop begins is never
  // averaged. If the count moves by more than one between two calls, only the latest spectrum is
  // added.
  std::uint64_t seen = unit.ScansTaken;
  session.scanUntil([&] {
    if (unit.ScansTaken != seen) {
      seen = unit.ScansTaken;
      average.add(*unit.Spectrum);
    }
    // Returning true once the averager holds its N scans is the stop test handed to scanUntil.
    return average.complete();
  });
}

int RunSnapshot(const Invocation& call) {
  const SnapshotOptions options = ParseSnapshotOptions(call.arguments);
  InstrumentSession session;
  Unit& unit = session.unit();
  // This is set before TakeScans opens the session, so the opening already sees the asked scan
  // time; ScanTimeGiven marks it as given.
  if (options.scanTimeMs) {
    unit.ScanTimeMs = *options.scanTimeMs;
    unit.ScanTimeGiven = true;
  }
  // Argument errors are raised above this try, so they are not handled by session.fail here.
  try {
    const auto average = std::make_unique<SpectrumAverager>(options.averaged);
    TakeScans(session, *average);
    SpectrumSettings settings;
    // The time stamp is taken after the last scan has been averaged.
    settings.takenUtc = UtcTimeText(std::chrono::system_clock::now());
    settings.scanTimeMs = unit.ScanTimeMs;
    settings.scans = options.averaged;
    settings.coefficients = {unit.cal.CalC1[1], unit.cal.CalC2[1], unit.cal.CalC3[1]};
    settings.instrument = InstrumentIdentity(unit.driver);
    // Every value taken from the unit is copied into settings before the session shuts down.
    // Processing and writing that follow need no instrument.
    session.shutDown();

    const auto scratch = std::make_unique<ChainScratch>();
    const auto counts = std::make_unique<ProcessedSpectrum>();
    // Counts mode with no dark and no reference: only the boxcar of half-width K is applied to the
    // mean.
    Process(DisplayMode::Counts, average->result(), nullptr, nullptr, options.smoothing, *scratch,
            *counts);
    const auto wavelengths =
        std::make_unique<WavelengthTable>(WavelengthsNm(settings.coefficients));
    SpectrumExport file;
    file.programVersion = Version;
    file.sample = settings;
    // The export holds pointers to the averager, the processed spectrum and the wavelength table.
    // All of them live until this block ends, after WriteSpectrumFile has returned.
    file.counts = &average->result();
    file.smoothing = options.smoothing;
    file.processed = counts.get();
    file.wavelengthsNm = wavelengths.get();
    WriteSpectrumFile(options.out, file);
    // ReportFlags writes the count of flagged pixels to the error stream only.
    ReportFlags(call.err, *counts);
    return ExitSuccess;
  } catch (const std::exception& failure) {
    // A failure from scanning, processing or writing ends here, and session.fail supplies the exit
    // status.
    return session.fail(call, failure);
  }
}

// Constructing this at namespace scope registers the command as "snapshot", with its summary,
// usage text and handler.
const CommandRegistration registration{
    {"snapshot", "write one averaged spectrum of counts as CSV or JCAMP-DX", Usage, RunSnapshot}};

}  // namespace
}  // namespace razezi::cli
