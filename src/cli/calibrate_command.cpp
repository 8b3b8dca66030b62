// razezi-ep calibrate: Calibrate from Lamp from a shell, on the instrument's
// next scans or on the data records of a recording.
#include <charconv>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/calibrate_from_lamp.h"
#include "calibration/lamp_report.h"
#include "cli/command.h"
#include "cli/instrument_session.h"
#include "cli/recording.h"
#include "datafiles/record_reader.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"

namespace razezi::cli {
namespace {

// Printed by Dispatch when --help or -h appears among the arguments before "--".
constexpr std::string_view Usage =
    "usage: razezi-ep calibrate [--scans N | --from FILE] [--save]\n"
    "\n"
    "Calibrates the wavelength axis from a mercury-argon (or neon) lamp, as\n"
    "Setup > Calibrate from Lamp... does: finds the lamp's lines in the average\n"
    "of several scans, identifies them starting from the calibration of the\n"
    "settings file, and fits c1 to c3. Prints the lines, the RMS residual and\n"
    "the coefficients in force beside the new ones: c1, c2 and c3 as the\n"
    "settings file, 'razezi-ep info' and 'convert --coefficients' hold them,\n"
    "then \"Unit 1 c1\" and \"Unit 1 c2\" as Setup > Unit Cal Coefficients\n"
    "shows them (2 x c1 and 4 x c2: no values to paste elsewhere).\n"
    "\n"
    "  --scans N    average the instrument's next N complete scans, 1 to 1000\n"
    "               (default 10)\n"
    "  --from FILE  average the data records of an episodic record file\n"
    "               instead of scanning\n"
    "  --save       write the new c1 to c3 to the settings file (c4 kept)\n"
    "\n"
    "Exit status: 0 calibrated, 1 the fit was refused (the reason on stderr)\n"
    "or the scans could not be had, 2 bad arguments.\n";

// The default of 10 scans is used only when neither --scans nor --from is given.
struct CalibrateOptions {
  int scans = 10;
  std::optional<std::string> from;
  bool save = false;
};

CalibrateOptions ParseCalibrateOptions(const std::vector<std::string_view>& arguments) {
  CalibrateOptions options;
  // Kept apart from options.scans because the default value cannot tell whether --scans was given.
  bool scansGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Consumes the next argument by advancing i, so the loop skips it; a flag given last throws
    // UsageError.
    const auto value = [&]() -> std::string_view {
      if (i + 1 >= arguments.size()) throw UsageError(std::string(argument) + " needs a value");
      return arguments[++i];
    };
    if (argument == "--save") {
      options.save = true;
    } else if (argument == "--scans") {
      const std::string_view text = value();
      const auto [end, error] =
          std::from_chars(text.data(), text.data() + text.size(), options.scans);
      if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
          options.scans < 1 || options.scans > MostLampScans) {
        throw UsageError("--scans takes a whole number from 1 to " + std::to_string(MostLampScans) +
                         ", not '" + std::string(text) + "'");
      }
      scansGiven = true;
    } else if (argument == "--from") {
      options.from = std::string(value());
    } else {
      throw UsageError("unknown argument '" + std::string(argument) + "'");
    }
  }
  // Checked after the loop so that the order of the two flags does not matter.
  if (scansGiven && options.from) throw UsageError("--scans and --from exclude each other");
  return options;
}

// The mean of every data record of a recording.
AveragedScan AverageOfRecording(const std::string& path) {
  Recording recording = OpenRecording(path);
  const std::uint64_t records = recording.reader.records();
  // Record 0 is not counted as data: the loop starts at 1, so records - 1 data records are
  // averaged.
  if (records < 2) throw Failure(path + " holds no data record");
  // The capacity is capped at a million. Because the loop stops once the average is complete, only
  // the first million data records count. For example, 5 records give a ScanAverage of 4, filled
  // from records 1 to 4.
  ScanAverage average(static_cast<int>(std::min<std::uint64_t>(records - 1, 1'000'000)));
  Scan record{};
  for (std::uint64_t k = 1; k < records && !average.complete(); ++k) {
    recording.reader.readRecord(k, record);
    average.add(record);
  }
  return average.result();
}

// The instrument's next `scans` complete scans, through the program's start-up
// and scan cycle. Raises Failure when they cannot be had.
AveragedScan AverageOfInstrument(InstrumentSession& session, int scans) {
  session.open();
  Unit& unit = session.unit();
  // While lampAverage is set, the scan cycle feeds it until LampAverageComplete holds. Resetting
  // it afterwards leaves the unit without one, so later scans are not averaged.
  unit.lampAverage.emplace(scans);
  session.scanUntil([&] { return LampAverageComplete(unit); });
  AveragedScan mean = unit.lampAverage->result();
  unit.lampAverage.reset();
  return mean;
}

int RunCalibrate(const Invocation& call) {
  // Parsed outside the try, so a UsageError reaches Dispatch and gives the usage exit status.
  const CalibrateOptions options = ParseCalibrateOptions(call.arguments);
  InstrumentSession session;
  Unit& unit = session.unit();
  try {
    AveragedScan scan;
    if (options.from) {
      // With --from the session is never opened here, so the settings file's calibration is loaded
      // explicitly to start the identification from.
      LoadCalibration(unit.cal, unit.settingsFile, session.platform().decimalSeparator());
      scan = AverageOfRecording(*options.from);
    } else {
      scan = AverageOfInstrument(session, options.scans);
      // The instrument is shut down before the fit, so a refused fit or a failed save leaves no
      // session running.
      session.shutDown();
    }
    const LampCalibration result = CalibrateFromLampScan(scan, CalibrationInForce(unit.cal));
    // A refused fit writes only the reason to err and saves nothing.
    if (result.refusal != Refusal::None) {
      call.err << ToolName << ": " << RefusalText(result) << std::endl;
      return ExitFailure;
    }
    call.out << LampReportTextForShell(result, unit.cal);
    if (options.save) {
      // The fitted coefficients replace those in unit.cal before the whole calibration is written
      // back to the same settings file.
      unit.cal = WithLampCalibration(unit.cal, result);
      SaveCalibration(unit.cal, unit.settingsFile);
      call.out << "Saved to " << Utf8FromPath(unit.settingsFile) << '\n';
    }
    call.out.flush();
    return ExitSuccess;
  } catch (const std::exception& failure) {
    // Any std::exception from opening, scanning, loading or saving is handed to the session, which
    // chooses the exit status.
    return session.fail(call, failure);
  }
}

// Built before main, this object adds the command to the registry that Dispatch searches.
const CommandRegistration registration{
    {"calibrate", "calibrate the wavelength axis from a lamp's lines", Usage, RunCalibrate}};

}  // namespace
}  // namespace razezi::cli
