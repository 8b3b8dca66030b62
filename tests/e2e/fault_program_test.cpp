// The program as a process on the virtual instrument, with a user at the
// keyboard (fault_operator.cpp), when things go wrong: the driver failing in
// the middle of a series, the program ended by a signal during one, the disk
// filling under it, and a settings file that is missing, broken or
// read-only. Each time the record file keeps whole records only, the
// instrument is shut down at most once, and nothing the program did not
// mean to write changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "../datafiles/fault_fixtures.h"
#include "program_process.h"
#include "temp_dir.h"

namespace razezi::test {
namespace {

constexpr std::size_t RecordBytes = 8204;
constexpr int Slots = 2051;

constexpr const char* ReadyBox =
    "Click on dark light bulb to STOP...||  Episodic channels opened.|Ready to start...";
// The box of a failed write names the file and the system's reason.
std::string SaveProblem(const std::filesystem::path& file, const char* reason) {
  return "Episodic file save problem...|" + file.string() + ": " + reason;
}
constexpr const char* TickFailure =
    "Hardware Interface Problem...|1. Check configuration.|2. Restart Windows.";
constexpr const char* StartUpFailure =
    "Hardware Interface Problem...|1. Port or IRQ registry setup INVALID.|2. Check System Mgr "
    "resources.|3. Restart Helvora to change.|4. Then Restart Windows.";

using e2e::FileContents;
using e2e::FileLines;

// The steps of a Start EP that records a continuous series into `path`
// with 10 ms between episodes, which asks nothing beyond the three numbers.
std::string StartSeries(const std::filesystem::path& path) {
  return "menu Start &EP\ntype 1\ntype 0\ntype 10\nsave " + path.string() + "\npress Yes\n";
}

// The program with the operator, in a folder of its own; killed at the end
// if still running.
class OperatedProgram : public e2e::ProgramProcess {
public:
  struct Options {
    std::string steps;
    std::string statuses;  // RAZEZI_SIM_STATUSES
    std::optional<rlim_t> fileSizeLimit = {};
    std::vector<std::string> environment = {};  // NAME=value
  };

  OperatedProgram(const TempDir& dir, const Options& options)
      : ProgramProcess(dir.path(), {RAZEZI_OPERATED_PROGRAM,
                                    "",
                                    Environment(dir, options),
                                    {"RAZEZI_"},
                                    {},
                                    options.fileSizeLimit}) {}

  std::filesystem::path operatorLog() const { return folder() / "operator.log"; }

  bool awaitOperator(const std::string& line) const {
    return await([&] {
      const auto lines = FileLines(operatorLog());
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
  }

  long closes() const {
    const auto all = calls();
    return std::count(all.begin(), all.end(), "DriverClose()");
  }
  // The message boxes the operator saw, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const std::string& line : FileLines(operatorLog())) {
      if (line.starts_with("message ")) texts.push_back(line.substr(8));
    }
    return texts;
  }
  std::string report() const {
    return "\noperator:\n" + FileContents(operatorLog()) + "stderr:\n" + FileContents(stderrFile());
  }

private:
  static std::vector<std::string> Environment(const TempDir& dir, const Options& options) {
    std::vector<std::string> env = {"RAZEZI_TEST_OPERATOR=" + options.steps,
                                    "RAZEZI_TEST_OPERATOR_LOG=" + (dir / "operator.log").string()};
    if (!options.statuses.empty()) env.push_back("RAZEZI_SIM_STATUSES=" + options.statuses);
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    return env;
  }
};

// What a record file written by the program on the virtual instrument
// holds: its whole records, each checked, and the piece after them.
struct RecordFileCheck {
  std::size_t records = 0;
  std::size_t tail = 0;
};

// A header record of a continuous series with the default coefficients,
// then data records with rising time stamps, every pixel a count of the
// instrument's 12-bit converter: anything torn, shifted or overwritten
// shows as a value no scan holds.
RecordFileCheck CheckRecordFile(const std::filesystem::path& file) {
  const std::string bytes = FileContents(file);
  RecordFileCheck check{bytes.size() / RecordBytes, bytes.size() % RecordBytes};
  float previousTime = -1;
  for (std::size_t r = 0; r < check.records; ++r) {
    float record[Slots];
    std::memcpy(record, bytes.data() + r * RecordBytes, RecordBytes);
    const int firstPixel = r == 0 ? 9 : 1;
    if (r == 0) {
      EXPECT_EQ(record[0], 0.0F);
      EXPECT_EQ(record[1], 100000000.0F);
      EXPECT_EQ(record[2], 0.0F);
      EXPECT_EQ(record[3], 1.0F);
      EXPECT_EQ(record[4], 10.0F);
      EXPECT_EQ(record[6], 0.34536F);
      EXPECT_EQ(record[7], 0.000032F);
      EXPECT_EQ(record[8], 337.6F);
    } else {
      EXPECT_GT(record[0], previousTime) << "record " << r;
    }
    previousTime = record[0];
    for (int i = firstPixel; i < Slots; ++i) {
      const float v = record[i];
      if (!(v >= 0 && v <= 4095 && v == std::floor(v))) {
        ADD_FAILURE() << "record " << r << " pixel " << i << " holds " << v;
        break;
      }
    }
  }
  return check;
}

// --- the driver failing in the middle of a series ---------------------------

// The first read times out and is ignored, which pauses reading until Start
// EP has made its file: no scripted answer goes to a read before the
// series. The reads while the last box of Start EP is open take some of the
// padding of status 1; then come three complete scans, the series' first
// three records, and then the fault.
std::string MidSeries(const std::string& fault) {
  std::string statuses = "2";
  for (int i = 0; i < 25; ++i) statuses += ",1";
  return statuses + ",0,0,0," + fault;
}

struct DriverFault {
  const char* name;
  const char* status;
  std::string steps;               // after the series has started
  std::vector<std::string> boxes;  // those after the Ready box
  bool endsItself;                 // no Exit needed
  bool readsAfterFault;
  int exitStatus;  // 1 when the program ends through the failure
};

void PrintTo(const DriverFault& fault, std::ostream* out) { *out << fault.name; }

class ProgramDriverFault : public testing::TestWithParam<DriverFault> {};

TEST_P(ProgramDriverFault, KeepsTheRecordsTakenBeforeItAndShutsDownOnce) {
  const DriverFault& fault = GetParam();
  TempDir dir;
  const std::filesystem::path series = dir / "run.EP1";
  OperatedProgram program(
      dir, {"press Ignore\n" + StartSeries(series) + fault.steps, MidSeries(fault.status)});
  ASSERT_TRUE(program.started());

  if (!fault.endsItself) {
    ASSERT_TRUE(program.awaitOperator("did menu &Exit")) << program.report();
  }
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end" << program.report();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == fault.exitStatus)
      << "wait status " << *status << program.report();

  std::vector<std::string> boxes = {"Scan Timeout", ReadyBox};
  boxes.insert(boxes.end(), fault.boxes.begin(), fault.boxes.end());
  EXPECT_EQ(program.messages(), boxes) << program.report();
  const RecordFileCheck file = CheckRecordFile(series);
  EXPECT_EQ(file.tail, 0u);
  if (fault.readsAfterFault) {
    EXPECT_GE(file.records, 4u) << "three records and the last after Stop EP";
  } else {
    EXPECT_EQ(file.records, 3u) << "the three records before the fault";
  }

  const std::vector<std::string> calls = program.calls();
  EXPECT_EQ(program.closes(), 1) << FileContents(program.callLog());
  EXPECT_EQ(calls.back(), "DriverClose()");
  if (!fault.readsAfterFault) {
    // The reads of the scripted statuses, the fault's the last of them.
    const auto reads = std::count(calls.begin(), calls.end(), "DriverReadScan(1)");
    EXPECT_LE(reads, 1 + 25 + 3 + 1) << "a read after the fault";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ProgramDriverFault,
    testing::Values(
        // Retry sets the scan time again and reads on: the series goes on to
        // its Stop.
        DriverFault{"TimeoutRetried",
                    "2",
                    "press Retry\nmenu Stop E&P\npress Ok\nmenu &Exit\n",
                    {"Scan Timeout", "Episode completed."},
                    false,
                    true,
                    0},
        // Ignore and an error status pause reading: the series takes no
        // further record until the program ends.
        DriverFault{"TimeoutIgnored",
                    "2",
                    "press Ignore\nwait 1000\nmenu &Exit\n",
                    {"Scan Timeout"},
                    false,
                    false,
                    0},
        DriverFault{"ErrorStatus",
                    "5",
                    "press Ok\nwait 1000\nmenu &Exit\n",
                    {"HVDll nil buffer 5"},
                    false,
                    false,
                    0},
        // A complete scan without its array is a hardware failure: the
        // instrument is shut down and the program ends, as a failure.
        DriverFault{"NullArray", "null", "press Ok\n", {TickFailure}, true, false, 1}),
    [](const testing::TestParamInfo<DriverFault>& info) { return info.param.name; });

// --- the program ended by a signal during a series --------------------------

class ProgramSignalledDuringSeries : public testing::TestWithParam<int> {};

TEST_P(ProgramSignalledDuringSeries, LeavesWholeRecords) {
  TempDir dir;
  const std::filesystem::path series = dir / "run.EP1";
  OperatedProgram program(dir, {StartSeries(series), ""});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.await([&] {
    std::error_code absent;
    const auto size = std::filesystem::file_size(series, absent);
    return !absent && size >= 3 * RecordBytes;
  })) << program.report();

  program.signal(GetParam());
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end" << program.report();

  const RecordFileCheck file = CheckRecordFile(series);
  EXPECT_GE(file.records, 3u);
  if (GetParam() == SIGKILL) {
    // A kill can cut the write under way short; the records before it stay.
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
  } else {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "wait status " << *status << program.report();
    EXPECT_EQ(file.tail, 0u);
    EXPECT_EQ(program.closes(), 1) << FileContents(program.callLog());
    EXPECT_EQ(program.calls().back(), "DriverClose()");
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalledDuringSeries, testing::Values(SIGTERM, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// SIGTERM while a box of the series is open (the timeout of a read, which
// nobody answers): the box ends without an answer, the program ends as at
// any other SIGTERM, and the records taken before stay.
TEST(ProgramSignalledDuringSeries, EndsAlsoWhileABoxIsOpen) {
  TempDir dir;
  const std::filesystem::path series = dir / "run.EP1";
  OperatedProgram program(dir, {"press Ignore\n" + StartSeries(series), MidSeries("2")});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.await([&] {
    const auto boxes = program.messages();
    return std::count(boxes.begin(), boxes.end(), "Scan Timeout") == 2;
  })) << program.report();

  program.signal(SIGTERM);
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end" << program.report();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << "wait status " << *status << program.report();
  const RecordFileCheck file = CheckRecordFile(series);
  EXPECT_EQ(file.records, 3u);
  EXPECT_EQ(file.tail, 0u);
  EXPECT_EQ(program.closes(), 1) << FileContents(program.callLog());
  EXPECT_EQ(program.calls().back(), "DriverClose()");
}

// --- the disk filling during a series ----------------------------------------

TEST(ProgramDiskFills, StallsTheSeriesKeepingWholeRecords) {
  // 8 pages: the description, three records and most of a fourth.
  SmallFilesystem disk(8);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs: " << disk.error();
  TempDir dir;
  const std::filesystem::path series = disk / "run.EP1";
  // Stop EP on the full disk: the last record fails as well, and so does
  // the description's last version; the series ends all the same, without a
  // second box.
  OperatedProgram program(
      dir, {StartSeries(series) + "press Ok\nmenu Stop E&P\nwait 1000\nmenu &Exit\n", ""});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.awaitOperator("did menu &Exit")) << program.report();
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end" << program.report();

  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << "wait status " << *status << program.report();
  EXPECT_EQ(program.messages(),
            (std::vector<std::string>{ReadyBox, SaveProblem(series, "Disk full")}))
      << program.report();
  const RecordFileCheck file = CheckRecordFile(series);
  EXPECT_EQ(file.records, 3u);
  EXPECT_EQ(file.tail, 0u);
  EXPECT_EQ(program.closes(), 1);
}

// --- a limit on the size of a file (ulimit -f) --------------------------------

// The first write past the limit comes back short, the next fails as on a
// full disk; the system's signal for it must not end the program before
// the instrument is shut down. Save comes first, while the driver's call
// log is still far below the limit.
TEST(ProgramFileSizeLimit, SaveFailsWithItsBoxInsteadOfTheSignalKillingTheProgram) {
  TempDir dir;
  constexpr rlim_t Limit = 16384;
  OperatedProgram program(dir, {"menu &Save\npress Ok\n", "", Limit});
  ASSERT_TRUE(program.started());
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end" << program.report();

  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1)
      << "wait status " << *status << program.report();
  EXPECT_EQ(program.messages(), std::vector<std::string>{"Disk full."}) << program.report();
  EXPECT_EQ(std::filesystem::file_size(dir / "spectrum.dat"), Limit);
  EXPECT_EQ(program.closes(), 1);
  EXPECT_EQ(program.calls().back(), "DriverClose()");
}

// --- the settings file -------------------------------------------------------

struct SettingsFault {
  const char* name;
  // Makes the settings file in the folder given.
  void (*make)(const std::filesystem::path& file);
  bool startUpFails;
  // How the start-up box's last line goes on after the file's path.
  const char* cause = "";
};

void PrintTo(const SettingsFault& fault, std::ostream* out) { *out << fault.name; }

void Write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Seeded bytes of every value but with no "[" at all, so no section.
std::string Garbage() {
  std::mt19937 random(4096);
  std::string bytes(4096, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(random() % 256);
    if (c == '[') c = ']';
  }
  return bytes;
}

const SettingsFault SettingsFaults[] = {
    {"Missing", [](const std::filesystem::path&) {}, false},
    {"Empty", [](const std::filesystem::path& file) { Write(file, ""); }, false},
    {"BinaryWithoutSection", [](const std::filesystem::path& file) { Write(file, Garbage()); },
     false},
    {"ValueNotANumber",
     [](const std::filesystem::path& file) { Write(file, "[Cal]\r\nc1=abc\r\n"); }, true,
     ": [Cal] c1=abc is not a number"},
    {"BinaryValue",
     [](const std::filesystem::path& file) {
       Write(file, std::string("[Cal]\r\nc2=\x01\xFE\x00\x7F\r\n", 15));
     },
     true, ": [Cal] c2="},
    {"Folder", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
     true, ": I/O error 21"},
};

class ProgramSettingsFault : public testing::TestWithParam<SettingsFault> {};

TEST_P(ProgramSettingsFault, StartsOnTheDefaultsOrEndsAtStartUpAsAFailureNamingItWritingNothing) {
  const SettingsFault& fault = GetParam();
  TempDir dir;
  const std::filesystem::path file =
      dir / "config" / "RaZezi" / "virtual-instrument" / "RAZezi.ini";
  std::filesystem::create_directories(file.parent_path());
  fault.make(file);
  const bool existed = std::filesystem::exists(file);
  const std::string before = std::filesystem::is_regular_file(file) ? FileContents(file) : "";

  OperatedProgram program(dir, {fault.startUpFails ? "press Ok\n" : "", ""});
  ASSERT_TRUE(program.started());
  if (!fault.startUpFails) {
    ASSERT_TRUE(program.await([&] {
      const auto calls = FileLines(program.callLog());
      return std::count(calls.begin(), calls.end(), "DriverReadScan(1) = 0") >= 2;
    })) << program.report();
    program.signal(SIGTERM);
  }
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end" << program.report();

  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == (fault.startUpFails ? 1 : 0))
      << "wait status " << *status << program.report();
  const std::vector<std::string> boxes = program.messages();
  if (fault.startUpFails) {
    ASSERT_EQ(boxes.size(), 1u) << program.report();
    EXPECT_THAT(boxes[0], testing::StartsWith(std::string(StartUpFailure) + "|" + file.string() +
                                              fault.cause));
  } else {
    EXPECT_EQ(boxes, std::vector<std::string>{}) << program.report();
  }
  const std::vector<std::string> calls = program.calls();
  EXPECT_EQ(program.closes(), 1);
  if (fault.startUpFails) {
    EXPECT_EQ(calls, (std::vector<std::string>{"DriverOpen()", "DriverSetMode(0)",
                                               "DriverSetScanTime(100)", "DriverConfigure(5, 4, 1)",
                                               "DriverClose()"}));
  }
  EXPECT_EQ(std::filesystem::exists(file), existed) << "the start-up only reads the settings";
  if (existed && std::filesystem::is_regular_file(file)) {
    EXPECT_EQ(FileContents(file), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ProgramSettingsFault, testing::ValuesIn(SettingsFaults),
                         [](const testing::TestParamInfo<SettingsFault>& info) {
                           return info.param.name;
                         });

// A replay file that cannot be played fails the start-up; the box names it
// in the driver library's own words.
TEST(ProgramReplayUnplayable, EndsAtStartUpAsAFailureNamingTheFile) {
  TempDir dir;
  const std::string missing = (dir / "missing.EP1").string();
  OperatedProgram program(dir, {"press Ok\n", "", {}, {"RAZEZI_SIM_REPLAY=" + missing}});
  ASSERT_TRUE(program.started());
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end" << program.report();

  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1)
      << "wait status " << *status << program.report();
  EXPECT_EQ(program.messages(), std::vector<std::string>{std::string(StartUpFailure) +
                                                         "|Driver failure: RAZEZI_SIM_REPLAY: " +
                                                         missing + ": No such file or directory"})
      << program.report();
  EXPECT_EQ(program.closes(), 1);
}

// A scene file that names no scene once the program runs fails the read
// that would deliver its exposure inside the driver library: the box the
// user sees names the cause under its lines, which went only to stderr.
TEST(ProgramSceneMisspelt, EndsNamingTheCauseInTheHardwareBox) {
  TempDir dir;
  const std::filesystem::path scene = dir / "scene";
  const auto write = [&](const char* text) {
    std::ofstream(dir / "scene.new", std::ios::binary) << text << '\n';
    std::filesystem::rename(dir / "scene.new", scene);
  };
  write("lamp");
  OperatedProgram program(dir, {"press Ok\n", "", {}, {"RAZEZI_SIM_SCENE=" + scene.string()}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.await([&] {
    const std::vector<std::string> calls = program.calls();
    return std::count(calls.begin(), calls.end(), "DriverReadScan(1)") > 3;
  })) << program.report();
  write("smaple");
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end" << program.report();

  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1)
      << "wait status " << *status << program.report();
  EXPECT_EQ(program.messages(),
            std::vector<std::string>{std::string(TickFailure) +
                                     "|Driver failure: RAZEZI_SIM_SCENE: " + scene.string() +
                                     ": \"smaple\" is no scene, expected lamp, dark, blank or "
                                     "sample"})
      << program.report();
  EXPECT_EQ(program.closes(), 1);
}

// A settings file without write permission is read as usual but never
// replaced: saving the coefficients is refused, which ends the program as a
// failure.
TEST(ProgramSettingsReadOnly, RefusesToSaveAndKeepsTheFile) {
  TempDir dir;
  const std::filesystem::path file =
      dir / "config" / "RaZezi" / "virtual-instrument" / "RAZezi.ini";
  std::filesystem::create_directories(file.parent_path());
  const std::string before = "[Cal]\r\nc3=341.5\r\n";
  Write(file, before);
  ::chmod(file.c_str(), 0444);

  OperatedProgram program(dir,
                          {"menu Unit Cal Coefficients\naccept\naccept\naccept\npress Ok\n", ""});
  ASSERT_TRUE(program.started());
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end" << program.report();

  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1)
      << "wait status " << *status << program.report();
  EXPECT_EQ(program.messages(), std::vector<std::string>{"Unable to write to RAZezi.ini."})
      << program.report();
  const std::vector<std::string> inputs = [&] {
    std::vector<std::string> lines;
    for (const std::string& line : FileLines(program.operatorLog())) {
      if (line.starts_with("input ")) lines.push_back(line);
    }
    return lines;
  }();
  EXPECT_EQ(inputs.size(), 3u) << program.report();
  EXPECT_EQ(FileContents(file), before);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0444u);
  EXPECT_EQ(program.closes(), 1);
  EXPECT_EQ(program.calls().back(), "DriverClose()");
}

}  // namespace
}  // namespace razezi::test
