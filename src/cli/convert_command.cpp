// razezi-ep convert: record files into the text table of Convert EP, or into
// comma-separated values, with the coefficients of each file's own header.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "calibration/calibration_store.h"
#include "cli/command.h"
#include "cli/headless_platform.h"
#include "cli/recording.h"
#include "datafiles/episodic_conversion.h"
#include "datafiles/episodic_converter.h"
#include "datafiles/episodic_csv.h"
#include "datafiles/episodic_format.h"
#include "datafiles/record_reader.h"
#include "datafiles/series_description.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "platform/number_locale.h"
#include "platform/output_file.h"

namespace razezi::cli {
namespace {

// The dispatcher prints this whole for `razezi-ep convert --help`, so it must end in a newline as
// Command::usage requires.
constexpr std::string_view Usage =
    "usage: razezi-ep convert FILE... [--skip N] [--csv [--times seconds|iso]]\n"
    "                         [--coefficients C1,C2,C3]\n"
    "\n"
    "Converts episodic record files as Convert EP does, with the coefficients\n"
    "in each file's header record: FILE + \"x\" receives one line per pixel,\n"
    "its wavelength, then its value in every episode taken over.\n"
    "\n"
    "  --skip N  records to skip before the first taken over (default 0); the\n"
    "            header record counts as one. Negative: none skipped, and the\n"
    "            lines go without wavelengths, as in the program\n"
    "  --csv     write FILE + \".csv\" instead: comma-separated values with \".\"\n"
    "            as the decimal point and the fewest digits that read back as\n"
    "            the same single; a header row names the columns \"pixel\",\n"
    "            \"wavelength_nm\" and each episode's time.\n"
    "            Only measurements fill the cells: pixel 0's line (the time\n"
    "            stamps) and the header record's pixels 1 to 8 (its count,\n"
    "            delay, date-time and coefficients) stay empty\n"
    "  --times seconds|iso\n"
    "            how the CSV header row gives the times: seconds since the\n"
    "            header record (the default), or ISO 8601 UTC times from the\n"
    "            series' start in its description FILE + \".json\", which a\n"
    "            recording made by RaZezi has beside it. Time stamps count\n"
    "            modulo a day: the days a series runs past midnight are\n"
    "            counted, so that the times keep rising\n"
    "  --coefficients C1,C2,C3\n"
    "            convert with these coefficients instead of the header's, as\n"
    "            answering No in Convert EP does: c1, c2 and c3 as the\n"
    "            settings file and 'razezi-ep info' give them, with \".\" as\n"
    "            the decimal point. This also converts a file whose first\n"
    "            record lacks the header's fixed values (0, 0 and 1 in slots\n"
    "            0, 2 and 3), which is refused without it; the episode count\n"
    "            is still slot 1 of the first record\n"
    "\n"
    "Prints \"Spectral episodes = N\" for each file, the number of values on\n"
    "each line (\"FILE: Spectral episodes = N\" when several are given), and\n"
    "with --coefficients first the wavelengths of pixels 0 and 2050 by them,\n"
    "so that a mistyped coefficient shows at once.\n"
    "Each file gets a table of its own; several files are converted at the\n"
    "same time. A --skip that leaves no record of a file gives a table of\n"
    "empty lines, and a line on stderr that says so. A file whose\n"
    "coefficients fail the program's check (c1 or c2 zero, c3 outside 170 to\n"
    "1700) is refused with \"Spectro coefficient failure\" (so are\n"
    "coefficients given so), and a file that is no record file with a line\n"
    "that says so; a refused file gets no output.\n"
    "On a terminal, stderr shows the progress of a long conversion.\n"
    "\n"
    "Exit status: 0 every file converted, 1 a file could not be, 2 bad\n"
    "arguments.\n";

// Filled only by ParseConvertOptions, which guarantees at least one file and sets isoTimes only
// together with csv.
struct ConvertOptions {
  std::vector<std::string> files;
  std::int32_t skip = 0;
  bool csv = false;
  bool isoTimes = false;
  // Empty means each file's own header supplies the coefficients; when set, ConvertFile skips the
  // header-mark check for every file.
  std::optional<std::array<float, 3>> coefficients;  // c1, c2, c3
};

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// "--NAME VALUE" or "--NAME=VALUE" at arguments[i] into `value`, with i
// moved onto a separate value; false when arguments[i] is another option.
bool TakeOptionValue(std::string_view name, const std::vector<std::string_view>& arguments,
                     std::size_t& i, std::optional<std::string_view>& value) {
  const std::string_view argument = arguments[i];
  // `--skipX` is neither form, so it returns false and the caller reports an unknown option.
  // Example: "--skip=3" is joined with value "3"; "--skip" "3" takes the next argument and moves i
  // onto it.
  const bool joined = argument.starts_with(name) && argument.substr(name.size()).starts_with('=');
  if (argument != name && !joined) return false;
  // Checked before the value is looked for, so a second occurrence is refused even when it lacks a
  // value.
  if (value) throw UsageError(std::string(name) + " given twice");
  if (joined) {
    value = argument.substr(name.size() + 1);
  } else if (i + 1 < arguments.size()) {
    // The next argument is the value even when it starts with '-', so `--skip -1` gives -1 rather
    // than an unknown option.
    value = arguments[++i];
  } else {
    throw UsageError(std::string(name) + " needs a value");
  }
  return true;
}

// "C1,C2,C3": three finite numbers with "." as the decimal point, each
// rounded to the nearest single as the settings file's are.
std::array<float, 3> ParseCoefficients(std::string_view text) {
  std::array<float, 3> values{};
  std::string_view rest = text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The last number runs to the end of the text; the first two stop at a comma, or at npos when
    // there is none, which is refused below. Example: "1,2" leaves the second number without a
    // comma, so it fails; in "1,2,3,4" the third number is "3,4", where from_chars stops at the
    // comma and the end check fails.
    const std::size_t comma = i + 1 < values.size() ? rest.find(',') : rest.size();
    const std::string_view number = rest.substr(0, comma);
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), values[i]);
    // isfinite refuses "inf" and "nan", which from_chars accepts for a float.
    if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
        !std::isfinite(values[i]) || comma == std::string_view::npos) {
      throw UsageError("--coefficients takes three numbers C1,C2,C3, not " + Quoted(text));
    }
    // On the last pass comma equals rest.size(), so the min keeps remove_prefix inside the text.
    rest.remove_prefix(std::min(rest.size(), comma + 1));
  }
  return values;
}

// Values are only gathered in the loop and checked after it, so errors come in a fixed order
// whatever the argument order: coefficients, missing FILE, --times, then --skip.
ConvertOptions ParseConvertOptions(const std::vector<std::string_view>& arguments) {
  ConvertOptions options;
  std::optional<std::string_view> skip;
  std::optional<std::string_view> coefficients;
  std::optional<std::string_view> times;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (optionsEnded || !argument.starts_with("-") || argument == "-") {
      options.files.emplace_back(argument);
    } else if (argument == "--csv") {
      if (options.csv) throw UsageError("--csv given twice");
      options.csv = true;
    } else if (TakeOptionValue("--skip", arguments, i, skip) ||
               TakeOptionValue("--coefficients", arguments, i, coefficients) ||
               TakeOptionValue("--times", arguments, i, times)) {
      // Taken.
    } else {
      // Only the name before '=' is quoted, so `--foo=bar` is reported as '--foo'.
      throw UsageError("unknown option " + Quoted(argument.substr(0, argument.find('='))));
    }
  }
  if (coefficients) options.coefficients = ParseCoefficients(*coefficients);
  if (options.files.empty()) throw UsageError("no FILE to convert");
  if (times) {
    if (*times != "seconds" && *times != "iso") {
      throw UsageError("--times takes seconds or iso, not " + Quoted(*times));
    }
    if (!options.csv) throw UsageError("--times goes with --csv: the text table has no times");
    options.isoTimes = *times == "iso";
  }
  if (skip) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(skip->data(), skip->data() + skip->size(), value);
    // from_chars refuses a number outside int32 with result_out_of_range and a leading '+'; the
    // end check refuses trailing text such as "3x".
    if (skip->empty() || error != std::errc() || end != skip->data() + skip->size()) {
      throw UsageError("--skip takes a whole number from -2147483648 to 2147483647, not " +
                       Quoted(*skip));
    }
    options.skip = value;
  }
  return options;
}

// How far one file's conversion has come, read by the progress line.
class FileProgress final : public ProgressReporter {
public:
  // Called during ConvertRecords on a worker thread, while ProgressLine reads fraction() on the
  // main thread.
  void report(std::uint64_t done, std::uint64_t total) noexcept override {
    fraction_.report(done, total);
  }
  double fraction() const { return fraction_.fraction(); }
  // Atomic because ConvertFile sets it on a worker thread while ProgressLine reads it; starting at
  // 1 lets a file not yet opened count in the weighted mean.
  std::atomic<std::uint64_t> weight{1};  // the file's length

private:
  LatestProgress fraction_;
};

// A worker fills a local copy and moves it into outcomes[i] under the mutex; done is what the main
// loop waits for.
struct Outcome {
  bool done = false;
  std::uint64_t episodes = 0;
  // Compared with --skip in RunConvert to warn that no record was taken over.
  std::uint64_t records = 0;  // in the file when it was read
  std::string failure;        // empty when converted
  bool beingRecorded = false;
};

// The coefficients given on the command line, as the converter takes them.
Calibration GivenCoefficients(const std::array<float, 3>& given) {
  // Only slot 1 of each coefficient array is set; the other slots keep Calibration's defaults.
  Calibration cal;
  cal.CalC1[1] = given[0];
  cal.CalC2[1] = given[1];
  cal.CalC3[1] = given[2];
  return cal;
}

// "337.6": a wavelength as the table writes it, without its padding.
std::string WavelengthOf(const Calibration& cal, int pixel) {
  // WavelengthText pads the value to its column; the leading spaces are cut for the axis line.
  std::string text = WavelengthText(cal, pixel, 1);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// Converts one file into `outcome`; raises Failure with the text to show.
void ConvertFile(const std::string& path, const ConvertOptions& options,
                 const episodic::ConverterOptions& converter, FileProgress& progress,
                 Outcome& outcome) {
  // Any exception leaves to the worker, which keeps its message as the failure; a file refused
  // before OutputFile::Create gets no table.
  const Recording recording = OpenRecording(path);
  const RecordReader& records = recording.reader;
  const Scan& header = recording.header;
  // At least 1, so an empty file still weighs in and the progress total is never zero.
  progress.weight = std::max<std::uint64_t>(records.length(), 1);
  outcome.records = records.records();
  Calibration cal;
  // Given coefficients skip RequireHeaderMarks, so a file without header marks is still converted;
  // otherwise the marks must be present before the header's coefficients are read.
  if (options.coefficients) {
    cal = GivenCoefficients(*options.coefficients);
  } else {
    RequireHeaderMarks(recording);
    TakeHeaderCoefficients(header, cal);
  }
  // Applies to both sources, so bad coefficients given on the command line also refuse every file.
  if (!CoefficientsUsable(cal)) throw Failure("Spectro coefficient failure");
  // The record count, --skip and the header's episode count decide which records become episodes;
  // selection.count is the number reported back.
  const episodic::Selection selection =
      episodic::SelectRecords(records.records(), options.skip, episodic::EpisodeCountOf(header));

  const episodic::CsvTimes times = ColumnTimes(recording, path, options.isoTimes);

  // The table lands beside the input: "run.dat" gives "run.datx", or "run.dat.csv" with --csv.
  const std::string table = path + (options.csv ? ".csv" : "x");
  OutputFile out = OutputFile::Create(table);
  episodic::FileSink sink(out);
  // close() is inside the try, so a failed final write also names the table; only IoError gets the
  // table's name, other exceptions pass unchanged.
  try {
    if (options.csv) {
      episodic::WriteCsvHeader(records, selection, times, sink);
      episodic::ConvertRecords(records, selection, episodic::CsvTableLayout(cal, selection), sink,
                               converter, &progress);
    } else {
      // Only the text table takes the user's decimal separator; the CSV layout is given none.
      const episodic::EpisodicTextLayout layout(cal, selection.wavelengths, UserDecimalSeparator());
      episodic::ConvertRecords(records, selection, layout, sink, converter, &progress);
    }
    out.close();
  } catch (const IoError& failure) {
    throw Failure(table + ": " + failure.what());
  }
  // Set only after success, so a failed file reports no episode count.
  outcome.episodes = selection.count;
}

// The progress line: drawn in place on a terminal once the work has lasted
// a second, every fifth of a second.
class ProgressLine {
public:
  ProgressLine(std::ostream& err, bool shown, const std::vector<FileProgress>& files)
      : err_(err), shown_(shown), files_(files), start_(std::chrono::steady_clock::now()) {}

  // filesDone is the index of the file the main loop waits on. Example: weights 100 and 300 at
  // fractions 1.0 and 0.5 give (100 + 150) / 400 = 0.625, 18 of 30 '#' and "62%".
  void update(std::size_t filesDone) {
    // Nothing is drawn when stderr is no terminal or before a second has passed, so quick
    // conversions leave no line.
    if (!shown_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
    double weighed = 0, total = 0;
    for (const FileProgress& file : files_) {
      const auto weight = static_cast<double>(file.weight.load());
      weighed += weight * file.fraction();
      total += weight;
    }
    const double fraction = total > 0 ? weighed / total : 0;
    constexpr int Width = 30;
    const int filled = static_cast<int>(fraction * Width);
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(Width - filled), ' ') + "] " +
                       std::to_string(static_cast<int>(fraction * 100)) + "%";
    if (files_.size() > 1) {
      line += ", " + std::to_string(filesDone) + " of " + std::to_string(files_.size()) + " files";
    }
    // "\r" returns to the line's start and ESC [K erases whatever a longer earlier line left to
    // the right.
    err_ << line << "\x1b[K" << std::flush;
    drawn_ = true;
  }

  void clear() {
    // Erases the bar before a result is printed, so the result starts on a clean line.
    if (drawn_) err_ << "\r\x1b[K" << std::flush;
    drawn_ = false;
  }

private:
  std::ostream& err_;
  bool shown_;
  // A reference: the vector must outlive the line, as RunConvert's progress does.
  const std::vector<FileProgress>& files_;
  std::chrono::steady_clock::time_point start_;
  bool drawn_ = false;
};

int RunConvert(const Invocation& call) {
  const ConvertOptions options = ParseConvertOptions(call.arguments);
  const std::size_t count = options.files.size();
  // hardware_concurrency may return 0, hence the max. Example: 8 cores and 3 files give side 3, a
  // third of DefaultMemoryBudget and 8 / 3 = 2 threads per converter; one file on 8 cores gets the
  // whole budget and 8 threads.
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  // Small files convert best side by side, a large one on every core; the
  // memory budget is shared out so that the whole stays within one.
  const auto side = static_cast<unsigned>(std::min<std::size_t>(cores, count));
  const episodic::ConverterOptions converter{
      .memoryBudget = episodic::DefaultMemoryBudget / side,
      .threads = std::max(1U, cores / side),
  };

  // Sized before the workers start and never resized, so workers and ProgressLine can hold
  // references into them.
  std::vector<FileProgress> progress(count);
  std::vector<Outcome> outcomes(count);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // next++ hands each index to exactly one worker; a worker stops once the counter passes count.
    for (std::size_t i = next++; i < count; i = next++) {
      Outcome outcome;
      // Converted all the same: the table holds the records present.
      outcome.beingRecorded = LockedElsewhere(options.files[i]);
      try {
        ConvertFile(options.files[i], options, converter, progress[i], outcome);
      } catch (const std::exception& failure) {
        outcome.failure = failure.what();
        // An empty failure would read as success in the main loop, so it gets a text.
        if (outcome.failure.empty()) outcome.failure = "failed";
      }
      outcome.done = true;
      {
        const std::lock_guard lock(mutex);
        outcomes[i] = std::move(outcome);
      }
      finished.notify_all();
    }
  };
  std::vector<std::thread> workers;
  // The workers start before the coefficient line below, which the main thread prints while they
  // convert.
  for (unsigned i = 0; i < side; ++i) workers.emplace_back(work);

  if (options.coefficients) {
    const Calibration cal = GivenCoefficients(*options.coefficients);
    // Coefficients that fail the check convert nothing: no axis to show.
    if (CoefficientsUsable(cal)) {
      call.out << "Wavelengths by these coefficients: " << WavelengthOf(cal, 0)
               << " nm (pixel 0) to " << WavelengthOf(cal, PixelCount - 1) << " nm (pixel "
               << PixelCount - 1 << ")" << std::endl;
    }
  }
  // Results in the order of the files, each as soon as it and those before
  // it are there.
  ProgressLine line(call.err, call.errIsTerminal, progress);
  bool allConverted = true;
  for (std::size_t i = 0; i < count; ++i) {
    Outcome outcome;
    {
      std::unique_lock lock(mutex);
      // Returns every 200 ms while file i is unfinished; the lock is released around update() so
      // workers can store their outcomes meanwhile.
      while (!finished.wait_for(lock, std::chrono::milliseconds(200),
                                [&] { return outcomes[i].done; })) {
        lock.unlock();
        line.update(i);
        lock.lock();
      }
      // Copied under the lock, so printing happens without holding it.
      outcome = outcomes[i];
    }
    line.clear();
    const std::string prefix = count > 1 ? options.files[i] + ": " : "";
    if (outcome.beingRecorded) {
      call.err << ToolName << " convert: " << options.files[i]
               << ": still being recorded by another RaZezi; the table holds the records "
                  "present when it was read"
               << std::endl;
    }
    if (outcome.failure.empty()) {
      // Example: --skip 5 on a file of 5 records, the header counted, warns but still counts as
      // converted.
      if (options.skip > 0 && static_cast<std::uint64_t>(options.skip) >= outcome.records) {
        call.err << ToolName << " convert: " << options.files[i] << ": --skip " << options.skip
                 << " leaves none of its " << outcome.records
                 << (outcome.records == 1 ? " record" : " records")
                 << ": the table holds empty lines" << std::endl;
      }
      call.out << prefix << "Spectral episodes = " << outcome.episodes << std::endl;
    } else {
      allConverted = false;
      call.err << ToolName << " convert: " << options.files[i] << ": " << outcome.failure
               << std::endl;
    }
  }
  // Every outcome has been waited for, so each worker is only finding the counter past count and
  // returning.
  for (std::thread& worker : workers) worker.join();
  return allConverted ? ExitSuccess : ExitFailure;
}

// Its constructor adds the command to RegisteredCommands when the program's statics are
// initialized.
const CommandRegistration registration{
    {"convert", "convert episodic record files into text tables", Usage, RunConvert}};

}  // namespace
}  // namespace razezi::cli
