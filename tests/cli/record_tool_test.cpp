// razezi-ep as a user runs it: the real binary on the virtual instrument,
// with a settings file of its own, stopped from the keyboard, failed by the
// driver and by the disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/file_lock.h"
#include "platform/utf8_path.h"
#include "record_tool_fixture.h"

namespace razezi::test {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(RecordTool, RecordsTheSeriesWithTheProgramsHeaderAtTheScanRate) {
  const double before = LocalDaysNow();
  const Finished done = run(options({"record", "run", "--episodes", "5"}));
  const double after = LocalDaysNow();

  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, "run.EP1\nEpisode completed.\n");
  EXPECT_EQ(done.err, "") << "no progress line when stderr is no terminal";
  EXPECT_EQ(std::filesystem::file_size(dir / "run.EP1"), 41020u);

  const RecordFileContents file = ReadRecords(dir / "run.EP1");
  ASSERT_EQ(file.records.size(), 5u);
  const Record& header = file.records[0];
  EXPECT_EQ(header[0], 0.0F);
  EXPECT_EQ(header[1], 5.0F);
  EXPECT_EQ(header[2], 0.0F);
  EXPECT_EQ(header[3], 1.0F);
  EXPECT_EQ(header[4], 0.0F) << "the delay";
  // A single resolves 1/256 of a day at today's dates.
  EXPECT_GE(header[5], before - 1.0 / 256);
  EXPECT_LE(header[5], after + 1.0 / 256);
  EXPECT_EQ(header[6], C1);
  EXPECT_EQ(header[7], C2);
  EXPECT_EQ(header[8], C3);

  // Each data record is the next scan: one scan time (100 ms) later, to the
  // millisecond of the clock, however late a tick may come on a busy machine.
  std::vector<float> gaps;
  float previous = 0;
  for (std::size_t r = 1; r < file.records.size(); ++r) {
    gaps.push_back(file.records[r][0] - previous);
    previous = file.records[r][0];
  }
  for (float gap : gaps) EXPECT_GE(gap, 99.0F) << "time stamps " << ::testing::PrintToString(gaps);
  std::sort(gaps.begin(), gaps.end());
  EXPECT_LE(gaps[gaps.size() / 2], 150.0F) << "time stamps " << ::testing::PrintToString(gaps);

  const std::vector<std::string> driver = calls();
  ASSERT_GE(driver.size(), 5u);
  EXPECT_THAT(std::vector<std::string>(driver.begin(), driver.begin() + 4),
              ElementsAre("DriverOpen()", "DriverSetMode(0)", "DriverSetScanTime(100)",
                          "DriverConfigure(5, 4, 1)"));
  EXPECT_EQ(driver.back(), "DriverClose()");
  EXPECT_EQ(closes(), 1);
}

// The settings file's scan time, unless --scan-time gives one for this series,
// which the settings file does not keep.
TEST_F(RecordTool, ExposesAtTheStoredScanTimeOrTheOneGiven) {
  const std::string settings =
      "[Cal]\r\nc1=0.375\r\nc2=0.000030517578125\r\nc3=341.5\r\n"
      "[Acquisition]\r\nScanTimeMs=30\r\n";
  struct Case {
    std::vector<std::string> scanTime;
    std::vector<std::string> setCalls;
  };
  for (const Case& c : {Case{{}, {"DriverSetScanTime(100)", "DriverSetScanTime(30)"}},
                        Case{{"--scan-time", "40"}, {"DriverSetScanTime(40)"}}}) {
    std::filesystem::remove_all(dir / "config");
    std::filesystem::remove(log());
    std::filesystem::create_directories(dir / "config" / "RaZezi");
    std::ofstream(dir / "config" / "RaZezi" / "RAZezi.ini", std::ios::binary) << settings;
    std::vector<std::string> arguments = {"record", "run", "--episodes", "2", "--overwrite"};
    arguments.insert(arguments.end(), c.scanTime.begin(), c.scanTime.end());

    const Finished done = run(options(arguments));

    EXPECT_EQ(done.status, 0) << done.err;
    std::vector<std::string> setCalls;
    for (const std::string& call : calls()) {
      if (call.starts_with("DriverSetScanTime(")) setCalls.push_back(call);
    }
    EXPECT_EQ(setCalls, c.setCalls);
  }
  EXPECT_EQ(FileText(dir / "config" / "RaZezi" / "RAZezi.ini"), settings);
}

// "2026-12-17T19:28:32.123Z" in milliseconds since 1970.
std::int64_t UtcMs(const std::string& text) {
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%d-%u-%uT%u:%u:%u.%uZ", &year, &month, &day, &hour, &minute,
                        &second, &ms),
            7)
      << text;
  using namespace std::chrono;
  const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
  return duration_cast<milliseconds>(date.time_since_epoch() + hours(hour) + minutes(minute) +
                                     seconds(second) + milliseconds(ms))
      .count();
}

std::int64_t UtcMsNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Five and a half hours east of UTC, so that an offset applied the wrong way
// or not at all shows.
const std::string EastOfUtc = "TZ=XST-5:30";

TEST_F(RecordTool, DescribesTheSeriesBesideItsFileAndInfoAndConvertTellIt) {
  const std::int64_t before = UtcMsNow();
  const Finished done =
      run(options({"record", "run", "--episodes", "5", "--delay", "200"}, {EastOfUtc}));
  const std::int64_t after = UtcMsNow();
  ASSERT_EQ(done.status, 0) << done.err;

  const nlohmann::json description = nlohmann::json::parse(FileText(dir / "run.EP1.json"));
  EXPECT_EQ(description["format"], "razezi-recording");
  EXPECT_EQ(description["format_version"], 1);
  EXPECT_EQ(description["record_file"], "run.EP1");
  EXPECT_EQ(description["instrument"], nlohmann::json({{"kind", "virtual"}}));
  EXPECT_EQ(description["scan_time_ms"], 100);
  EXPECT_EQ(description["c1"].get<float>(), C1);
  EXPECT_EQ(description["c2"].get<float>(), C2);
  EXPECT_EQ(description["c3"].get<float>(), C3);
  EXPECT_EQ(description["episodes_requested"], 5);
  EXPECT_EQ(description["delay_ms"], 200);
  EXPECT_EQ(description["dark"], nullptr);
  EXPECT_EQ(description["records_written"], 5);
  EXPECT_EQ(description["ended"], "completed");

  const std::int64_t start = UtcMs(description["start_utc"]);
  const std::int64_t end = UtcMs(description["end_utc"]);
  EXPECT_LE(before, start);
  EXPECT_LE(start, end);
  EXPECT_LE(end, after);
  // The header's date is the same moment in local time, to the single's
  // precision: half of 2^-8 days at today's dates.
  const RecordFileContents file = ReadRecords(dir / "run.EP1");
  ASSERT_EQ(file.records.size(), 5u);
  const std::string offset = description["utc_offset"];
  EXPECT_TRUE(offset == "+05:30" || offset == "+00:00") << offset << ": the zone asked or none";
  if (offset == "+05:30") {
    EXPECT_EQ(description["time_zone"], "XST");
    // A rule, not a zone of the zone files: no IANA name.
    EXPECT_EQ(description["time_zone_iana"], nullptr);
  }
  EXPECT_EQ(run(options({"--version"})).out,
            "razezi-ep " + description["program_version"].get<std::string>() + "\n");
  const double offsetMs = offset == "+05:30" ? 19'800'000 : 0;
  const double localDays = (start + offsetMs) / 86'400'000.0 + 25'569;
  EXPECT_NEAR(file.records[0][5], localDays, 1.0 / 512);

  const Finished info = run(options({"info", "--json", "run.EP1"}));
  ASSERT_EQ(info.status, 0) << info.err;
  const nlohmann::json told = nlohmann::json::parse(info.out);
  EXPECT_EQ(told["description"], description);
  EXPECT_EQ(told["records"], 5);
  EXPECT_EQ(told["file"], "run.EP1");
  EXPECT_EQ(told["outcome"], "completed");
  EXPECT_EQ(told["started_offset_from"], "description");
  EXPECT_THAT(told["started"].get<std::string>(), testing::EndsWith(offset));

  // Each record's time is the start and its time stamp, to the millisecond,
  // rising by the delay and a scan.
  const Finished convert = run(options({"convert", "--csv", "--times", "iso", "run.EP1"}));
  ASSERT_EQ(convert.status, 0) << convert.err;
  const std::string table = FileText(dir / "run.EP1.csv");
  std::vector<std::string> heads;
  std::istringstream row(table.substr(0, table.find('\r')));
  for (std::string cell; std::getline(row, cell, ',');) heads.push_back(cell);
  ASSERT_EQ(heads.size(), 7u) << heads[0];
  EXPECT_EQ(heads[2], description["start_utc"]);
  for (std::size_t r = 1; r < file.records.size(); ++r) {
    const std::int64_t time = UtcMs(heads[r + 2]);
    EXPECT_EQ(time - start, static_cast<std::int64_t>(file.records[r][0])) << heads[r + 2];
    EXPECT_GE(time - UtcMs(heads[r + 1]), 200) << heads[r + 2];
  }
}

TEST_F(RecordTool, KeepsTheDelayInTheHeaderAndBetweenRecords) {
  const Finished done = run(options({"record", "slow.EP", "--episodes", "3", "--delay", "250"}));

  EXPECT_EQ(done.status, 0) << done.err;
  const RecordFileContents file = ReadRecords(dir / "slow.EP1");
  ASSERT_EQ(file.records.size(), 3u);
  EXPECT_EQ(file.records[0][4], 250.0F);
  EXPECT_GE(file.records[1][0], 250.0F);
  EXPECT_GE(file.records[2][0] - file.records[1][0], 250.0F);
}

// The name is made as the program makes it from the name chosen in its
// dialog, and the tool prints the name it made.
TEST_F(RecordTool, NamesTheFileByTheProgramsRule) {
  std::filesystem::create_directories(dir / "sub.d");
  for (const auto& [given, made] :
       std::vector<std::pair<std::string, std::string>>{{"sub.d/run", "sub.d/run.EP1"},
                                                        {"series.EP3", "series.EP1"},
                                                        {"data.dat", "data.dat1"}}) {
    const Finished done = run(options({"record", given, "--episodes", "2"}));
    EXPECT_EQ(done.status, 0) << given << ": " << done.err;
    EXPECT_EQ(Lines(done.out).front(), made);
    std::error_code absent;
    EXPECT_EQ(std::filesystem::file_size(dir / PathFromUtf8(made), absent), 2 * RecordBytes)
        << given;
  }
}

// The first signal is Stop EP: the delay under way runs out, the next scan
// is the last record, and the series completes as the window's does.
class RecordToolStop : public RecordTool, public testing::WithParamInterface<int> {};

TEST_P(RecordToolStop, EndsTheSeriesWithExactlyOneMoreRecord) {
  ToolProcess tool(dir.path(), options({"record", "run", "--episodes", "1", "--delay", "2000"}));
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(awaitRecords(tool, "run.EP1", 1)) << tool.err();

  tool.signal(GetParam());
  const std::optional<int> status = tool.awaitEnd(EndBound);
  ASSERT_TRUE(status.has_value()) << "razezi-ep did not end";

  EXPECT_EQ(ExitStatus(*status), 0) << tool.err();
  EXPECT_EQ(tool.out(), "run.EP1\nEpisode completed.\n");
  const RecordFileContents file = ReadRecords(dir / "run.EP1");
  ASSERT_EQ(file.records.size(), 2u);
  EXPECT_EQ(file.tailBytes, 0u);
  EXPECT_EQ(file.records[0][1], 100000000.0F) << "a continuous series";
  EXPECT_GE(file.records[1][0], 2000.0F) << "the delay ran out first";
  EXPECT_EQ(closes(), 1);
  const nlohmann::json description = nlohmann::json::parse(FileText(dir / "run.EP1.json"));
  EXPECT_EQ(description["ended"], "stopped");
  EXPECT_EQ(description["records_written"], 2);
}

INSTANTIATE_TEST_SUITE_P(Signals, RecordToolStop, testing::ValuesIn(StopSignalNumbers()),
                         [](const testing::TestParamInfo<int>& info) {
                           return SignalName(info.param);
                         });

TEST_F(RecordTool, SecondSignalEndsAtOnceKeepingTheRecordsAndClosingTheDriver) {
  // Stopped, this series would still count out a minute of delay.
  ToolProcess tool(dir.path(), options({"record", "run", "--episodes", "1", "--delay", "60000"}));
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(awaitRecords(tool, "run.EP1", 1)) << tool.err();

  tool.signal(StopSignalNumbers().front());
  std::this_thread::sleep_for(200ms);
  tool.signal(SIGINT);
  const std::optional<int> status = tool.awaitEnd(20s);
  ASSERT_TRUE(status.has_value()) << "razezi-ep did not end at the second signal";

  EXPECT_EQ(ExitStatus(*status), 128 + SIGINT);
  EXPECT_THAT(tool.err(), HasSubstr("second signal"));
  EXPECT_EQ(tool.out(), "run.EP1\n");
  const RecordFileContents file = ReadRecords(dir / "run.EP1");
  EXPECT_EQ(file.records.size(), 1u);
  EXPECT_EQ(file.tailBytes, 0u);
  EXPECT_EQ(closes(), 1);
}

struct DriverFault {
  const char* statuses;  // RAZEZI_SIM_STATUSES
  const char* message;
  std::size_t records;
};

void PrintTo(const DriverFault& fault, std::ostream* out) { *out << fault.statuses; }

class RecordToolDriverFault : public RecordTool, public testing::WithParamInterface<DriverFault> {};

TEST_P(RecordToolDriverFault, EndsWithTheMessageAndWholeRecordsOnly) {
  const DriverFault& fault = GetParam();
  const Finished done = run(options({"record", "run", "--episodes", "5"},
                                    {std::string("RAZEZI_SIM_STATUSES=") + fault.statuses}));

  EXPECT_NE(done.status, 0);
  EXPECT_NE(done.status, -1) << "it must exit, not die";
  EXPECT_THAT(done.err, HasSubstr(fault.message));
  EXPECT_EQ(done.out, "run.EP1\n");
  const RecordFileContents file = ReadRecords(dir / "run.EP1");
  EXPECT_EQ(file.records.size(), fault.records);
  EXPECT_EQ(file.tailBytes, 0u);
  EXPECT_EQ(closes(), 1);

  // Described before the first record only, and then as failed with the
  // message told.
  const std::filesystem::path described = dir / "run.EP1.json";
  if (fault.records == 0) {
    EXPECT_FALSE(std::filesystem::exists(described));
    return;
  }
  const nlohmann::json description = nlohmann::json::parse(FileText(described));
  EXPECT_EQ(description["ended"], "failed");
  EXPECT_THAT(description["failure"].get<std::string>(), HasSubstr(fault.message));
  EXPECT_EQ(description["records_written"], fault.records);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, RecordToolDriverFault,
    testing::Values(DriverFault{"0,0,2", "Scan Timeout", 2},
                    DriverFault{"1,0,0,1,5", "HVDll nil buffer 5", 2},
                    DriverFault{"2", "Scan Timeout", 0},
                    DriverFault{"0,null", "Hardware Interface Problem...\n1. Check configuration.",
                                1}),
    [](const testing::TestParamInfo<DriverFault>& info) {
      std::string name = info.param.statuses;
      std::replace(name.begin(), name.end(), ',', '_');
      return "Script_" + name;
    });

// The name used to be printed before the start-up, so that a failed one
// named a file that was never made.
TEST_F(RecordTool, StartUpFailureEndsBeforeAnyFileIsMadeAndNamesNone) {
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    const char* settings;
  };
  for (const Case& c : {Case{"instrument silent", {"RAZEZI_SIM_FAIL_OPEN=1"}, nullptr},
                        Case{"settings value not a number", {}, "[Cal]\r\nc3=abc\r\n"}}) {
    std::filesystem::remove(log());
    // The virtual instrument's own settings, which a first run copies from
    // the instrument's only when it has none.
    if (c.settings) {
      std::filesystem::create_directories(VirtualInstrumentSettingsFolder(dir / "config"));
      std::ofstream(VirtualInstrumentSettingsFolder(dir / "config") / "RAZezi.ini",
                    std::ios::binary)
          << c.settings;
    }

    const Finished done = run(options({"record", "run", "--episodes", "5"}, c.environment));

    EXPECT_EQ(done.status, 1) << c.what;
    EXPECT_THAT(done.err, HasSubstr("Hardware Interface Problem...\n1. Port or IRQ registry"))
        << c.what;
    EXPECT_EQ(done.out, "") << c.what << ": a file is named that was not made";
    EXPECT_THAT(filesMade(), ElementsAre("calls.log")) << c.what;
    EXPECT_EQ(closes(), 1) << c.what;
  }
}

TEST_F(RecordTool, FileThatCannotBeMadeEndsAfterShuttingTheInstrumentDown) {
  const Finished done = run(options({"record", "missing/run", "--episodes", "5"}));

  EXPECT_EQ(done.status, 1);
  EXPECT_THAT(done.err, HasSubstr("cannot create missing/run.EP1: "));
  EXPECT_EQ(done.out, "");
  EXPECT_EQ(calls().back(), "DriverClose()");
  EXPECT_EQ(closes(), 1);
}

// The naming rule drops a last digit and appends the channel, so "T=25.6"
// writes T=25.1: an earlier recording must not be lost to a name.
TEST_F(RecordTool, NoSilentReplacementAnExistingFileIsKeptUnlessOverwriteIsGiven) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    const char* out;
  };
  for (const Case& c : {
           Case{"another name given", {"record", "T=25.6", "--episodes", "2"}, 1, ""},
           Case{"its own name given", {"record", "T=25.1", "--episodes", "2"}, 1, ""},
           Case{"--overwrite",
                {"record", "T=25.6", "--episodes", "2", "--overwrite"},
                0,
                "T=25.1\nEpisode completed.\n"},
       }) {
    std::filesystem::remove(log());
    std::ofstream(dir / "T=25.1") << "an older series";
    const Finished done = run(options(c.arguments));

    EXPECT_EQ(done.status, c.status) << c.what << ": " << done.err;
    EXPECT_EQ(done.out, c.out) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(std::filesystem::file_size(dir / "T=25.1"), 2 * RecordBytes) << c.what;
    } else {
      EXPECT_EQ(FileText(dir / "T=25.1"), "an older series") << c.what;
      EXPECT_EQ(done.err, "razezi-ep: T=25.1 exists already; --overwrite replaces it\n") << c.what;
      EXPECT_THAT(calls(), ElementsAre()) << c.what << ": the instrument was opened";
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "T=25.6")) << c.what;
  }
}

// Another RaZezi's recording in progress: not replaced under it, and not
// described as a series that has ended.
TEST_F(RecordTool, NoSecondWriterALockedFileIsLeftToTheRaZeziRecordingIt) {
  ASSERT_EQ(run(options({"record", "run", "--episodes", "3"})).status, 0);
  const std::string recorded = FileText(dir / "run.EP1");
  std::optional<FileLock> recording = FileLock::TryTake(Utf8FromPath(dir / "run.EP1"));
  ASSERT_TRUE(recording);
  std::filesystem::remove(log());

  const Finished record = run(options({"record", "run", "--episodes", "2", "--overwrite"}));
  EXPECT_EQ(record.status, 1);
  EXPECT_THAT(record.err,
              HasSubstr("razezi-ep: run.EP1 is being recorded by another RaZezi; it is left as "
                        "it is\n"));
  EXPECT_TRUE(FileText(dir / "run.EP1") == recorded) << "the recording was touched";
  EXPECT_EQ(closes(), 1);

  const Finished info = run(options({"info", "run.EP1"}));
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_THAT(info.out, HasSubstr("  records:             3 records so far: still being recorded "
                                  "by another RaZezi\n"));

  const Finished convert = run(options({"convert", "run.EP1"}));
  EXPECT_EQ(convert.status, 0) << convert.err;
  EXPECT_THAT(convert.err, HasSubstr("razezi-ep convert: run.EP1: still being recorded by another "
                                     "RaZezi; the table holds the records present"));
  EXPECT_EQ(convert.out, "Spectral episodes = 3\n");

  recording.reset();
  EXPECT_THAT(run(options({"info", "run.EP1"})).out,
              HasSubstr("  records:             3 records of 3: ran to its end\n"));
}

// One RaZezi per user drives the instrument, window or razezi-ep; here the
// virtual instrument, whose lock is in its own settings folder.
TEST_F(RecordTool, NoSecondRaZeziOnTheInstrumentRecordingIsRefusedBeforeTheDriverIsOpened) {
  std::filesystem::create_directories(VirtualInstrumentSettingsFolder(dir / "config"));
  const std::optional<FileLock> running = FileLock::TryTake(
      Utf8FromPath(VirtualInstrumentSettingsFolder(dir / "config") / "RAZezi.lock"));
  ASSERT_TRUE(running);

  const Finished done = run(options({"record", "run", "--episodes", "2"}));
  EXPECT_EQ(done.status, 1);
  EXPECT_THAT(done.err, HasSubstr("razezi-ep: RaZezi is already running.\n"));
  EXPECT_EQ(done.out, "");
  EXPECT_THAT(calls(), ElementsAre()) << "the other one's instrument was touched";
  EXPECT_THAT(filesMade(), ElementsAre());
}

// The copy a user trains on runs beside the program on the real instrument,
// which holds the lock beside the instrument's settings file; it starts from
// the real calibration and leaves that file alone.
TEST_F(RecordTool, VirtualInstrumentRunsBesideTheRealOneFromACopyOfItsSettings) {
  const std::filesystem::path real = dir / "config" / "RaZezi" / "RAZezi.ini";
  const std::string settings = FileText(real);
  const std::optional<FileLock> running =
      FileLock::TryTake(Utf8FromPath(dir / "config" / "RaZezi" / "RAZezi.lock"));
  ASSERT_TRUE(running);

  const Finished done = run(options({"record", "run", "--episodes", "2"}));
  EXPECT_EQ(done.status, 0) << done.err;
  const RecordFileContents file = ReadRecords(dir / "run.EP1");
  ASSERT_EQ(file.records.size(), 2u);
  EXPECT_EQ(file.records[0][8], C3) << "the real calibration";
  EXPECT_EQ(FileText(VirtualInstrumentSettingsFolder(dir / "config") / "RAZezi.ini"), settings);
  EXPECT_EQ(FileText(real), settings);
}

// Paths are UTF-8 in the program and UTF-16 at Windows's calls: a folder
// and a name in letters beyond ASCII hold the settings file, the recording
// and its table, the recording named on the command line. The same command
// again finds the recording and refuses before the instrument is opened
// (Windows reads a path of plain text in its code page, where it is not found).
TEST_F(RecordTool, NamesBeyondAsciiHoldTheSettingsTheRecordingAndTheTableAndNoRecordingIsReplaced) {
  const std::filesystem::path folder = dir / PathFromUtf8("Zo\u00EB");
  std::filesystem::create_directories(folder / "config" / "RaZezi");
  std::ofstream(folder / "config" / "RaZezi" / "RAZezi.ini", std::ios::binary)
      << "[Cal]\r\nc1=0.375\r\nc2=0.000030517578125\r\nc3=341.5\r\n";
  const std::vector<std::string> environment = {SettingsFolderSetting(folder / "config"),
                                                "RAZEZI_SIM_LOG=" + Utf8FromPath(log())};
  const ToolOptions record{
      {"record", "Zo\u00EB/Zo\u00EB", "--episodes", "2"}, environment, {}, false};
  const std::filesystem::path recording = folder / PathFromUtf8("Zo\u00EB.EP1");

  const Finished recorded = RunToEnd(dir.path(), record, EndBound);
  EXPECT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_THAT(recorded.out, HasSubstr("Episode completed."));
  const RecordFileContents file = ReadRecords(recording);
  ASSERT_EQ(file.records.size(), 2u);
  EXPECT_EQ(file.records[0][6], C1) << "the coefficients of the settings file";
  EXPECT_EQ(file.records[0][7], C2);
  EXPECT_EQ(file.records[0][8], C3);
  EXPECT_THAT(calls(), Contains("DriverOpen()"));
  const nlohmann::json description =
      nlohmann::json::parse(FileText(folder / PathFromUtf8("Zo\u00EB.EP1.json")));
  EXPECT_EQ(description["record_file"], "Zo\u00EB.EP1");

  std::filesystem::remove(log());
  const Finished again = RunToEnd(dir.path(), record, EndBound);
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_EQ(again.err,
            "razezi-ep: Zo\u00EB/Zo\u00EB.EP1 exists already; --overwrite replaces it\n");
  EXPECT_THAT(calls(), ElementsAre()) << "the instrument was opened";
  EXPECT_EQ(ReadRecords(recording).records.size(), 2u);

  const Finished converted =
      RunToEnd(dir.path(),
               ToolOptions{{"convert", "Zo\u00EB/Zo\u00EB.EP1"}, environment, {}, false}, EndBound);
  EXPECT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(converted.out, "Spectral episodes = 2\n");
  EXPECT_THAT(FileText(folder / PathFromUtf8("Zo\u00EB.EP1x")), HasSubstr("341.5"));
}

// Refused before the instrument is touched: no driver call, no file.
TEST_F(RecordTool, BadArgumentsGiveOneLineAndStatus2) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {},
           {"replay"},
           {"record", "run"},
           {"record", "run", "--episodes", "0"},
           {"record", "run", "--episodes", "5", "--delay", "4294967296"}}) {
    const Finished done = run(options(arguments));
    const std::string shown = ::testing::PrintToString(arguments);
    EXPECT_EQ(done.status, 2) << shown;
    EXPECT_EQ(Lines(done.err).size(), 1u) << shown << ": " << done.err;
    EXPECT_EQ(done.out, "") << shown;
    EXPECT_THAT(filesMade(), ElementsAre()) << shown;
  }
}

TEST_F(RecordTool, HelpPrintsUsageWithoutOpeningTheInstrument) {
  for (const auto& [arguments, start] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--help"}, "usage: razezi-ep COMMAND"},
           {{"record", "--help"}, "usage: razezi-ep record FILE --episodes N [--delay MS]"},
           {{"record", "run", "--episodes", "3", "-h"}, "usage: razezi-ep record FILE"}}) {
    const Finished done = run(options(arguments));
    EXPECT_EQ(done.status, 0);
    EXPECT_TRUE(done.out.starts_with(start)) << done.out;
    EXPECT_EQ(done.err, "");
    EXPECT_THAT(filesMade(), ElementsAre());
  }
}

}  // namespace
}  // namespace razezi::test
