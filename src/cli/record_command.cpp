// razezi-ep record: one series recorded as Start EP records it, on the same
// start-up, scan cycle and recorder, with the settings taken from the command
// line and nobody at the screen.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

#include "acquisition/scan_cycle.h"
#include "calibration/settings_location.h"
#include "cli/command.h"
#include "cli/headless_platform.h"
#include "cli/record_options.h"
#include "cli/stop_signals.h"
#include "core/lifecycle.h"
#include "core/record_file.h"
#include "core/unit.h"
#include "datafiles/episodic_capture.h"
#include "datafiles/episodic_format.h"
#include "driver/driver.h"
#include "platform/failure.h"
#include "platform/output_file.h"
#include "platform/utf8_path.h"

namespace razezi::cli {
namespace {

constexpr std::string_view Usage =
    "usage: razezi-ep record FILE --episodes N [--delay MS] [--scan-time MS]\n"
    "                        [--overwrite]\n"
    "\n"
    "Opens the instrument as the program does (driver, scan time, calibration\n"
    "from the settings file), records one series of scans into an episodic\n"
    "record file and shuts the instrument down.\n"
    "\n"
    "  FILE          the series' file: a name without an extension gets \".EP\",\n"
    "                a last digit 1 to 9 is dropped and the channel number is\n"
    "                appended (run gives run.EP1); an existing file is left\n"
    "                alone unless --overwrite is given\n"
    "  --episodes N  the number of episodes, the header record being the first;\n"
    "                1 records until stopped\n"
    "  --delay MS    the delay between episodes in milliseconds (default 0)\n"
    "  --scan-time MS\n"
    "                the scan time (exposure) in milliseconds, 1 to 60000, for\n"
    "                this series; the settings file's, 100 unless Setup > Scan\n"
    "                Time... changed it, when not given\n"
    "  --overwrite   replace an existing file of the series' name, unless\n"
    "                another RaZezi is recording into it\n"
    "\n"
    "Prints the file's name once it has created the file, and \"Episode\n"
    "completed.\" at the end; on a terminal, stderr shows the progress.\n"
    "SIGINT or SIGTERM stops the series: the first scan after the delay under\n"
    "way is its last record. A second signal ends it at once.\n"
    "\n"
    "Exit status: 0 the series completed or was stopped, 1 it failed (the\n"
    "file keeps the whole records written), 2 bad arguments, 128 + the signal\n"
    "when a second signal ended it.\n";

constexpr int ChannelRecorded = 1;

// 64-bit FNV-1a: enough to tell a record changed from the one written.
std::uint64_t Checksum(const std::byte* bytes, std::size_t size) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (std::size_t i = 0; i < size; ++i) {
    hash = (hash ^ static_cast<std::uint64_t>(bytes[i])) * 0x100000001b3;
  }
  return hash;
}

// One line "<record index> <checksum of its bytes>" per record whose write
// has returned whole, written after it returned and in one write of its own,
// so that whoever kills the process knows which records the file must hold.
class Witness {
public:
  explicit Witness(const std::string& path) : file_(OutputFile::Create(path)) {}

  bool note(std::uint64_t index, const Scan& record) noexcept {
    alignas(float) std::byte bytes[episodic::RecordBytes];
    episodic::EncodeRecord(record, bytes);
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "%llu %016llx\n", static_cast<unsigned long long>(index),
                      static_cast<unsigned long long>(Checksum(bytes, sizeof bytes)));
    int error = 0;
    return file_.writeOnce(line, static_cast<std::size_t>(length), error) == length;
  }

private:
  OutputFile file_;
};

// The progress line on a terminal: redrawn in place, only when it changes.
class Progress {
public:
  Progress(std::ostream& err, bool shown) : err_(err), shown_(shown) {}

  void update(const Unit& unit, bool stopping) {
    if (!shown_) return;
    const std::string line = describe(unit, stopping);
    if (line == line_) return;
    line_ = line;
    err_ << '\r' << line_ << "\x1b[K" << std::flush;
  }

  void clear() {
    if (!shown_ || line_.empty()) return;
    line_.clear();
    err_ << "\r\x1b[K" << std::flush;
  }

private:
  static std::string describe(const Unit& unit, bool stopping) {
    const RecordFile& file = unit.EpisodeFiles[ChannelRecorded];
    std::string line = file.path() + ": episode " + std::to_string(file.records());
    if (unit.EpisodeTotal == episodic::ContinuousEpisodes) {
      line += " (until stopped)";
    } else {
      line += " of " + std::to_string(unit.EpisodeTotal);
    }
    if (stopping) return line + ", stopping: the next is the last";
    // The delay is counted in scan-time steps, then a scan is taken.
    std::uint32_t nextMs = static_cast<std::uint32_t>(unit.ScanTimeMs);
    if (unit.DelayPending && unit.EpisodeDelayMs > unit.DelayElapsedMs) {
      nextMs += unit.EpisodeDelayMs - unit.DelayElapsedMs;
    }
    char next[32];
    std::snprintf(next, sizeof next, ", next in %.1f s", nextMs / 1000.0);
    return line + next;
  }

  std::ostream& err_;
  bool shown_;
  std::string line_;
};

class RecordSession {
public:
  RecordSession(const RecordOptions& options, const Invocation& call)
      : options_(options),
        out_(call.out),
        err_(call.err),
        platform_(signals_.wake()),
        unit_(platform_, LinkedDriver(), SettingsFilePath(LinkedDriver())),
        progress_(call.err, call.errIsTerminal) {
    platform_.setBoxReporter([this](BoxType type, std::string_view text) { report(type, text); });
  }

  // Shuts the instrument down should a failure of our own leave run() early.
  ~RecordSession() {
    if (unit_.StartupBegun && !shutDown_) shutDown();
  }

  RecordSession(const RecordSession&) = delete;
  RecordSession& operator=(const RecordSession&) = delete;

  int run() {
    const std::string chosen = ChosenPathFor(options_.file);
    const std::string name =
        episodic::ChannelFileName(episodic::SeriesFileBase(chosen), ChannelRecorded);
    std::error_code unknown;
    if (!options_.overwrite && std::filesystem::exists(PathFromUtf8(name), unknown)) {
      // Before the instrument is touched: nothing has begun.
      complain(name + " exists already; --overwrite replaces it");
      return ExitFailure;
    }
    if (options_.scanTimeMs) {
      unit_.ScanTimeMs = *options_.scanTimeMs;
      unit_.ScanTimeGiven = true;
    }
    unit_.StartupBegun = true;
    OpenSpectrometer(unit_);
    if (failed_ || platform_.ended() || unit_.DeviceClosed || !unit_.StopEvent) {
      // The start-up's box has said what to check.
      if (!failed_) complain("the instrument start-up did not complete");
      return finish(ExitFailure);
    }
    if (!createFiles(chosen, name)) return finish(ExitFailure);
    // The naming rule drops a last digit and appends the channel: the name
    // given need not be the name written. Named only once it exists, so that
    // a name printed is a file there.
    out_ << name << std::endl;

    unit_.RecordWritten = [this](int /*channel*/, const RecordFile& file) {
      if (witness_ && !witness_->note(file.records() - 1, unit_.EpisodeRecord)) {
        complain("cannot write the witness file " + options_.witness);
        fail();
      }
    };
    unit_.EpisodeCounter = 0;
    BeginRecording(unit_);
    unit_.GraphSuppressed = true;
    progress_.update(unit_, false);
    platform_.run([this] { tick(); }, [this] { wake(); });
    progress_.clear();

    if (interruptedBy_ != 0) {
      // At once: the records are in the file as their writes returned, and
      // handing them to the disk could take a while.
      complain("ended by a second signal; " + holding());
      return finish(128 + interruptedBy_);
    }
    if (unit_.EpisodicActive) {
      // A failure ended the series where it stands.
      const std::string failure = failure_.empty() ? "the series ended early" : failure_;
      try {
        EndRunningSeries(unit_, failure);
      } catch (const std::exception& problem) {
        complain(problem.what());
      }
      if (!failed_) complain(failure);
      complain(holding());
      return finish(ExitFailure);
    }
    return finish(failed_ ? ExitFailure : ExitSuccess);
  }

private:
  bool createFiles(const std::string& chosen, const std::string& name) {
    try {
      if (!options_.witness.empty()) witness_.emplace(options_.witness);
    } catch (const Failure& failure) {
      complain("cannot create " + options_.witness + ": " + failure.what());
      return false;
    }
    unit_.EpisodeTotal = options_.episodes == 1 ? episodic::ContinuousEpisodes : options_.episodes;
    unit_.EpisodeDelayMs = options_.delayMs;
    unit_.OperatorPrompt = false;
    try {
      CreateSeriesFiles(unit_, chosen, options_.overwrite ? IfExists::Replace : IfExists::Refuse);
    } catch (const FileInUse& refused) {
      complain(std::string(refused.what()) + "; it is left as it is");
      return false;
    } catch (const Failure& failure) {
      complain("cannot create " + name + ": " + failure.what());
      return false;
    }
    return true;
  }

  void tick() {
    try {
      DoScan(unit_);
    } catch (const std::exception& failure) {
      // Only the failure path of the tick itself gets here, the shutdown in
      // it having failed.
      complain(failure.what());
      failure_ = failure.what();
      fail();
    }
    if (!unit_.EpisodicActive) platform_.quit();
    progress_.update(unit_, stopRequested_);
  }

  void wake() {
    const int received = signals_.take();
    if (received >= 2) {
      interruptedBy_ = signals_.latest();
      platform_.quit();
    } else if (received == 1 && !stopRequested_) {
      stopRequested_ = true;
      StopEP1Click(unit_);
      unit_.GraphSuppressed = true;  // nothing to draw on
      progress_.update(unit_, stopRequested_);
    }
  }

  // Boxes become lines: the completion on stdout, everything else on
  // stderr. An error box ends the series; nobody could answer it.
  void report(BoxType type, std::string_view text) {
    progress_.clear();
    if (type == BoxType::Information) {
      out_ << text << std::endl;
      return;
    }
    complain(std::string(text));
    if (type == BoxType::Error) {
      // The first failure is what the description tells.
      if (failure_.empty()) failure_ = std::string(text);
      fail();
    }
  }

  void fail() {
    failed_ = true;
    platform_.quit();
  }

  void complain(const std::string& text) {
    progress_.clear();
    err_ << ToolName << ": " << text << std::endl;
  }

  std::string holding() const {
    const RecordFile& file = unit_.EpisodeFiles[ChannelRecorded];
    const std::uint64_t records = file.records();
    return file.path() + " holds " + std::to_string(records) +
           (records == 1 ? " whole record" : " whole records");
  }

  int finish(int status) {
    shutDown();
    out_.flush();
    return status;
  }

  // CloseSpectrometer runs once whoever asks; the exit hook then finds it
  // done.
  void shutDown() {
    shutDown_ = true;
    try {
      CloseSpectrometer(unit_);
      platform_.runExitHooks();
    } catch (const std::exception& failure) {
      complain(failure.what());
    }
  }

  const RecordOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  StopSignals signals_;
  HeadlessPlatform platform_;
  Unit unit_;
  Progress progress_;
  std::optional<Witness> witness_;
  bool failed_ = false;
  std::string failure_;  // the first failure told
  bool stopRequested_ = false;
  int interruptedBy_ = 0;
  bool shutDown_ = false;
};

int RunRecord(const Invocation& call) {
  const RecordOptions options = ParseRecordOptions(call.arguments);
  try {
    RecordSession session(options, call);
    return session.run();
  } catch (const std::exception& failure) {
    call.err << ToolName << ": " << failure.what() << std::endl;
    return ExitFailure;
  }
}

const CommandRegistration registration{
    {"record", "record one series of scans into an episodic file", Usage, RunRecord}};

}  // namespace
}  // namespace razezi::cli
