// razezi-ep process: a sample's spectrum file, or each scan of a recording,
// against a dark and a reference, through the measurement chain.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "calibration/scan_time_setting.h"
#include "cli/command.h"
#include "cli/recording.h"
#include "cli/spectrum_options.h"
#include "cli/spectrum_report.h"
#include "datafiles/episodic_conversion.h"
#include "datafiles/episodic_format.h"
#include "datafiles/processed_recording.h"
#include "datafiles/series_description.h"
#include "measurement/spectrum_files.h"
#include "platform/failure.h"
#include "platform/file_replacement.h"
#include "platform/utf8_path.h"
#include "platform/version.h"

namespace razezi::cli {
namespace {

// The command's help, handed to the registration at the end of the file.
constexpr std::string_view Usage =
    "usage: razezi-ep process --dark D --reference R\n"
    "                         [--mode absorbance|transmittance|dark-corrected]\n"
    "                         [--smoothing K] [--times seconds|iso] SAMPLE OUT\n"
    "\n"
    "Processes the spectrum of counts in SAMPLE against the dark D and the\n"
    "reference R (CSV files as 'razezi-ep snapshot' and File > Export Spectrum\n"
    "write them), as the window's Measure menu does, and writes the result to\n"
    "OUT: CSV when OUT ends in \".csv\", JCAMP-DX when it ends in \".jdx\". A\n"
    "pixel without a value carries its flag.\n"
    "\n"
    "SAMPLE may also be an episodic record file (a recording), each record a\n"
    "single scan of the sample: OUT, which ends in \".csv\", is then the table\n"
    "of 'razezi-ep convert --csv' (the header row of times, a line per pixel\n"
    "with its wavelength by the file's coefficients, a column per record from\n"
    "the header record on, at time 0), each cell the record's value in the\n"
    "mode as the shortest text of a single, empty where the value is flagged;\n"
    "OUT + \".flags.csv\" gets the flags in the same layout, a cell naming its\n"
    "value's flag (saturated, reference_at_dark, sample_at_dark,\n"
    "not_recorded), empty where there is none. The header record holds the\n"
    "series' fields in pixels 1 to 8, so its column has them not_recorded\n"
    "(the smoothing takes pixel 9's count in their place); pixel 0 is not\n"
    "recorded, so its line is empty, and the smoothing takes pixel 1's count\n"
    "in its place. Both tables are there whole, or neither is.\n"
    "D and R may be recordings too, each the mean of all its data records\n"
    "(however many), a pixel saturated when any of them reached full scale.\n"
    "A file is read as a recording when it begins with a header record's\n"
    "fixed values (0, 0 and 1 in slots 0, 2 and 3), else as a spectrum file\n"
    "(whose first line begins with \"#\").\n"
    "\n"
    "  --dark D        the dark: the light blocked\n"
    "  --reference R   the reference: the blank, or the white standard; not\n"
    "                  needed for dark-corrected\n"
    "  --mode M        absorbance (the default), transmittance (in percent,\n"
    "                  reflectance alike) or dark-corrected\n"
    "  --smoothing K   the half-width of the boxcar applied to the sample, the\n"
    "                  dark and the reference alike, 0 to 50 (default 0)\n"
    "  --times seconds|iso\n"
    "                  a recording's column headings, as 'razezi-ep convert\n"
    "                  --csv --times' gives them (default seconds)\n"
    "\n"
    "A dark or reference taken at another scan time or on another instrument\n"
    "than the sample is refused. A recording was taken at the scan time and\n"
    "on the instrument its description FILE + \".json\" names; one without a\n"
    "description (or with one that is ignored, which stderr says) counts as\n"
    "100 ms on an unknown instrument, which only a dark and reference that\n"
    "say the same serve: recordings without a description themselves.\n"
    "Prints nothing; stderr counts the flagged pixels of a spectrum, when\n"
    "there are any.\n"
    "\n"
    "Exit status: 0 written, 1 a file could not be read or written or a dark\n"
    "or reference was refused (the reason on stderr), 2 bad arguments.\n";

// The whole file is read before parsing, so a missing or unreadable file is told as not found;
// only a Failure from ReadSpectrumCsv gets the path put in front, and any other exception passes
// as it is.
StoredSpectrum ReadSpectrumFile(const std::string& path) {
  const std::optional<std::string> text = ReadWholeFile(PathFromUtf8(path));
  if (!text) throw Failure(path + ": File not found");
  try {
    return ReadSpectrumCsv(*text);
  } catch (const Failure& failure) {
    throw Failure(path + ": " + failure.what());
  }
}

// A recording with its episodes, its data records and what it was taken
// under.
struct OpenedRecording {
  Recording recording;
  episodic::Selection episodes;  // from the header record on: a sample's time points
  episodic::Selection data;      // from record 1 on: what a dark or reference averages
  SpectrumSettings settings;
};

// Selections and settings start empty and are filled below, so a throw part-way leaves nothing
// half-used.
OpenedRecording OpenProcessedRecording(const std::string& path, const Invocation& call) {
  try {
    OpenedRecording opened{OpenRecording(path), {}, {}, {}};
    RequireHeaderMarks(opened.recording);
    // The header record holds the first scan from pixel 9 on: the first
    // episode, at time 0. It is no data record, whose every pixel but 0
    // holds a count.
    const std::uint64_t records = opened.recording.reader.records();
    // The same episode count bounds both selections; they differ only in whether the header record
    // at index 0 is in them.
    const std::int32_t count = episodic::EpisodeCountOf(opened.recording.header);
    opened.episodes = episodic::SelectRecords(records, 0, count);
    opened.data = episodic::SelectRecords(records, 1, count);
    const DescriptionReading description = ReadDescription(path);
    // An ignored description is told on stderr but does not stop the opening.
    if (description.state == DescriptionReading::State::Ignored) {
      call.err << ToolName << " process: " << path << ": its description " << description.path
               << " is ignored (" << description.problem << "): taken as " << DefaultScanTimeMs
               << " ms on " << episodic::UnknownInstrument << std::endl;
    }
    opened.settings = episodic::RecordingSettings(opened.recording.header, description);
    return opened;
  } catch (const std::exception& failure) {
    throw Failure(path + ": " + failure.what());
  }
}

// A dark or reference: a spectrum file, or a recording's mean.
std::unique_ptr<StoredSpectrum> ReadStored(const std::string& path, const Invocation& call) {
  auto stored = std::make_unique<StoredSpectrum>();
  // Whatever does not begin as a recording is read as a spectrum file, so a wrong or missing path
  // surfaces as ReadSpectrumFile's error.
  if (!episodic::BeginsAsRecording(path)) {
    *stored = ReadSpectrumFile(path);
    return stored;
  }
  const OpenedRecording opened = OpenProcessedRecording(path, call);
  const auto averager = std::make_unique<SpectrumAverager>();
  // Only the averaging is wrapped: OpenProcessedRecording already puts the path in front of its
  // own errors, and wrapping it too would name the path twice.
  try {
    stored->counts = episodic::AverageRecords(opened.recording.reader, opened.data, *averager);
  } catch (const std::exception& failure) {
    throw Failure(path + ": " + failure.what());
  }
  // The recording's settings are taken whole, then the scan count is replaced by how many records
  // the mean covered.
  stored->settings = opened.settings;
  stored->settings.scans = stored->counts.scans;
  return stored;
}

// Nothing when the dark and the reference serve a sample taken under
// `sample`; otherwise why not, naming every part that does not, as the
// window does.
std::optional<std::string> Refusal(const StoredSpectrum& dark, const StoredSpectrum* reference,
                                   const SpectrumSettings& sample) {
  // Without --reference the reference's settings go in as null.
  return StaleReason(&dark.settings, reference ? &reference->settings : nullptr, sample);
}

void ProcessSpectrum(const ProcessOptions& options, const StoredSpectrum& dark,
                     const StoredSpectrum* reference, const Invocation& call) {
  // The refusal is checked before any processing, so a mismatched dark or reference leaves OUT
  // unwritten.
  const auto sample = std::make_unique<StoredSpectrum>(ReadSpectrumFile(options.sample));
  if (const std::optional<std::string> stale = Refusal(dark, reference, sample->settings)) {
    throw Failure(*stale);
  }
  const auto scratch = std::make_unique<ChainScratch>();
  const auto processed = std::make_unique<ProcessedSpectrum>();
  // The dark is never null here; the reference may be, and the result lands in processed.
  Process(options.mode, sample->counts, &dark.counts, reference ? &reference->counts : nullptr,
          options.smoothing, *scratch, *processed);
  // Wavelengths come from the sample's own coefficients.
  const auto wavelengths =
      std::make_unique<WavelengthTable>(WavelengthsNm(sample->settings.coefficients));
  // The export holds pointers into sample, dark, reference, processed and wavelengths, all of
  // which outlive the write below.
  SpectrumExport file;
  file.programVersion = Version;
  file.sample = sample->settings;
  file.counts = &sample->counts;
  file.dark = &dark;
  file.reference = reference;
  file.smoothing = options.smoothing;
  file.processed = processed.get();
  file.wavelengthsNm = wavelengths.get();
  WriteSpectrumFile(options.out, file);
  // Flag counts are told only after the file is written, so a failed write prints none.
  ReportFlags(call.err, *processed);
}

// Case is ignored: "data.CSV" passes, while "data" or "data.csv.bak" (extension ".bak") does not.
bool EndsInCsv(const std::string& path) {
  std::string extension = Utf8FromPath(PathFromUtf8(path).extension());
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".csv";
}

void ProcessRecording(const ProcessOptions& options, const StoredSpectrum& dark,
                      const StoredSpectrum* reference, const Invocation& call) {
  // Checked before the sample is opened, so a wrong output name fails without reading the
  // recording.
  if (!EndsInCsv(options.out)) {
    throw Failure(options.out + ": a recording is processed into a .csv table");
  }
  const OpenedRecording sample = OpenProcessedRecording(options.sample, call);
  if (const std::optional<std::string> stale = Refusal(dark, reference, sample.settings)) {
    throw Failure(*stale);
  }
  // The table's wavelengths come from the coefficients in the sample's header record; unusable
  // ones stop the run before any table is written.
  Calibration cal;
  TakeHeaderCoefficients(sample.recording.header, cal);
  if (!CoefficientsUsable(cal)) throw Failure(options.sample + ": Spectro coefficient failure");
  const episodic::CsvTimes times = ColumnTimes(sample.recording, options.sample, options.isoTimes);
  const episodic::RecordProcessing processing{
      .mode = options.mode,
      .dark = &dark.counts,
      .reference = reference ? &reference->counts : nullptr,
      .smoothing = options.smoothing,
  };
  // As 'convert --csv' converts one file: the same budget on every core.
  const episodic::ConverterOptions converter{
      .memoryBudget = episodic::DefaultMemoryBudget,
      .threads = std::max(1U, std::thread::hardware_concurrency()),
  };
  // The episodes selection includes the header record, so the first column is the header record at
  // time 0.
  episodic::WriteProcessedTables(sample.recording.reader, sample.episodes, cal, times, processing,
                                 options.out, converter);
}

// What is written never takes the place of what is read: a recording
// would be cut short while it is being read, a dark or a sample lost.
void RefuseToWriteOverAnInput(const ProcessOptions& options, bool recording) {
  // A recording also writes the flags table beside OUT, so both outputs are checked against every
  // input.
  std::vector<std::string> written{options.out};
  if (recording) written.push_back(episodic::FlagsTablePath(options.out));
  const std::pair<const char*, const std::string*> read[] = {{"the sample", &options.sample},
                                                             {"the dark", &options.dark},
                                                             {"the reference", &options.reference}};
  for (const std::string& out : written) {
    for (const auto& [role, in] : read) {
      // equivalent compares the files themselves, so another spelling of an input's path or a link
      // to it is caught; with the error_code form a path that does not exist, as OUT usually does
      // not yet, gives false instead of throwing.
      std::error_code absent;
      // An empty reference path (no --reference) is skipped rather than compared.
      if (!in->empty() &&
          std::filesystem::equivalent(PathFromUtf8(out), PathFromUtf8(*in), absent)) {
        throw Failure(out + " is " + role + ": it would be written over; choose another name");
      }
    }
  }
}

int RunProcess(const Invocation& call) {
  // Parse errors and the --times misuse are thrown outside the try below, so they leave this
  // function as UsageError instead of becoming ExitFailure here.
  const ProcessOptions options = ParseProcessOptions(call.arguments);
  // The sample's first bytes choose which of the two paths runs, as they do for the dark and
  // reference in ReadStored.
  const bool recording = episodic::BeginsAsRecording(options.sample);
  if (options.isoTimes && !recording) {
    throw UsageError("--times goes with a recording: a spectrum has no columns of times");
  }
  try {
    // Checked before any input is read or output created, so a clash leaves every file untouched.
    RefuseToWriteOverAnInput(options, recording);
    const std::unique_ptr<StoredSpectrum> dark = ReadStored(options.dark, call);
    std::unique_ptr<StoredSpectrum> reference;
    // An empty reference path leaves the pointer null, and the reference goes on as absent.
    if (!options.reference.empty()) reference = ReadStored(options.reference, call);
    if (recording) {
      ProcessRecording(options, *dark, reference.get(), call);
    } else {
      ProcessSpectrum(options, *dark, reference.get(), call);
    }
    return ExitSuccess;
  } catch (const std::exception& failure) {
    // Read, refusal and write failures alike end here as exit status 1, the reason on stderr.
    call.err << ToolName << ": " << failure.what() << std::endl;
    return ExitFailure;
  }
}

// A file-scope object, so the command is registered during static initialisation with its name,
// summary, help and handler.
const CommandRegistration registration{
    {"process", "turn a sample's spectrum into absorbance or transmittance", Usage, RunProcess}};

}  // namespace
}  // namespace razezi::cli
