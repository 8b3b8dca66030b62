// razezi-ep where only Windows has the mechanism: its console, a driver
// that faults (a structured exception), and the folders hvdll.dll is
// loaded from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "record_tool_fixture.h"

namespace razezi::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Windows ends a process a few seconds after its console closes, whatever
// it does. Closing it was a first request, which waited for the delay under
// way to run out: the process was ended first and the instrument left open.
TEST_F(RecordTool, ClosingTheConsoleEndsAtOnceKeepingTheRecordsAndClosingTheDriver) {
  ToolProcess tool(dir.path(), options({"record", "run", "--episodes", "1", "--delay", "60000"}));
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(awaitRecords(tool, "run.EP1", 1)) << tool.err();

  tool.signal(SIGTERM);
  const std::optional<int> status = tool.awaitEnd(20s);
  ASSERT_TRUE(status.has_value()) << "razezi-ep did not end when its console closed";

  EXPECT_THAT(tool.err(), HasSubstr("second signal"));
  const RecordFileContents file = ReadRecords(dir / "run.EP1");
  EXPECT_EQ(file.records.size(), 1u);
  EXPECT_EQ(file.tailBytes, 0u);
  EXPECT_EQ(closes(), 1);
}

// An access violation inside the driver, at the start-up or in the series,
// used to end the process as an unhandled exception, with no message and
// without DriverClose.
TEST_F(RecordTool, DriverFaultEndsWithTheHardwareProblemAndTheInstrumentShutDown) {
  struct Case {
    const char* operation;
    const char* says;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"open",
       "Hardware Interface Problem...\n1. Port or IRQ registry",
       {"DriverOpen() faulted", "DriverClose()"}},
      {"read",
       "Hardware Interface Problem...\n1. Check configuration.",
       {"DriverOpen()", "DriverSetMode(0)", "DriverSetScanTime(100)", "DriverConfigure(5, 4, 1)",
        "DriverReadScan(1) faulted", "DriverClose()"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(log());
    std::filesystem::remove(dir / "run.EP1");

    const Finished done = run(options({"record", "run", "--episodes", "5"},
                                      {std::string("RAZEZI_SIM_FAULT=") + c.operation}));

    EXPECT_EQ(done.status, 1) << c.operation;
    EXPECT_THAT(done.err, HasSubstr(c.says)) << c.operation;
    EXPECT_EQ(calls(), c.calls) << c.operation;
  }
}

// razezi-ep alone in a folder of its own, started in the test's folder.
class LoneTool : public RecordTool {
protected:
  LoneTool() {
    std::filesystem::create_directories(programFolder());
    std::filesystem::copy_file(BuiltTool(), programFolder() / "razezi-ep.exe");
  }

  std::filesystem::path programFolder() const { return dir / "program"; }
  static std::filesystem::path VirtualInstrument() {
    return BuiltTool().parent_path() / "hvdll.dll";
  }

  Finished runAlone(std::vector<std::string> arguments) {
    return RunToEnd(dir.path(), options(std::move(arguments)), EndBound,
                    programFolder() / "razezi-ep.exe");
  }

  void nameDriverFolder(const std::string& folder) const {
    std::ofstream(dir / "config" / "RaZezi" / "RAZezi.ini", std::ios::binary | std::ios::app)
        << "[Driver]\r\nFolder=" << folder << "\r\n";
  }
};

// A library planted in the folder the program is started from used to be
// loaded and driven, and razezi-ep loaded it before any of its code ran.
TEST_F(LoneTool, DriverInTheCurrentFolderIsNeverLoaded) {
  std::filesystem::copy_file(VirtualInstrument(), dir / "hvdll.dll");

  const Finished done = runAlone({"record", "run", "--episodes", "2"});

  EXPECT_EQ(done.status, 1);
  EXPECT_THAT(done.err,
              HasSubstr("The driver library hvdll.dll was not found.\nFolders searched:\n  " +
                        Utf8FromPath(programFolder()) + "\n"));
  EXPECT_THAT(calls(), IsEmpty()) << "the planted library was driven";
  EXPECT_FALSE(std::filesystem::exists(dir / "run.EP1"));
}

// The commands that never touch the instrument used to need the driver to
// start at all: razezi-ep imported it.
TEST_F(LoneTool, InfoAndConvertRunWithoutAnyDriver) {
  ASSERT_EQ(run(options({"record", "run", "--episodes", "2"})).status, 0);

  const Finished info = runAlone({"info", "run.EP1"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_THAT(info.out, HasSubstr("2 records of 2: ran to its end"));

  const Finished convert = runAlone({"convert", "run.EP1"});
  EXPECT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(convert.out, "Spectral episodes = 2\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "run.EP1x"));
}

TEST_F(LoneTool, DriverFolderNamedInTheSettingsFileIsSearchedLast) {
  std::filesystem::create_directories(dir / "maker");
  std::filesystem::copy_file(VirtualInstrument(), dir / "maker" / "hvdll.dll");
  nameDriverFolder(Utf8FromPath(dir / "maker"));

  const Finished done = runAlone({"record", "run", "--episodes", "2"});

  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(closes(), 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "run.EP1"));
}

// A maker's driver names no instrument: a series on it is described by the
// library's full path and the file version of its version resource
// (bin/stamped/hvdll.dll, the virtual instrument stamped 2.10.65535.7), and
// info tells both.
TEST_F(LoneTool, SeriesOnTheMakersDriverIsDescribedByItsPathAndFileVersion) {
  std::filesystem::create_directories(dir / "maker");
  std::filesystem::copy_file(BuiltTool().parent_path() / "stamped" / "hvdll.dll",
                             dir / "maker" / "hvdll.dll");
  nameDriverFolder(Utf8FromPath(dir / "maker"));

  const Finished done = runAlone({"record", "run", "--episodes", "2"});

  ASSERT_EQ(done.status, 0) << done.err;
  const nlohmann::json description = nlohmann::json::parse(FileText(dir / "run.EP1.json"));
  EXPECT_EQ(description["instrument"],
            nlohmann::json({{"kind", "driver"},
                            {"path", Utf8FromPath(dir / "maker" / "hvdll.dll")},
                            {"file_version", "2.10.65535.7"}}));
  EXPECT_EQ(description["records_written"], 2);

  const Finished info = runAlone({"info", "run.EP1"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_THAT(info.out,
              HasSubstr("  instrument:          " + Utf8FromPath(dir / "maker" / "hvdll.dll") +
                        " (file version 2.10.65535.7)\n"));
}

// A relative folder would be one under the current folder, which is never
// searched.
TEST_F(LoneTool, RelativeDriverFolderInTheSettingsFileIsRefused) {
  std::filesystem::create_directories(dir / "maker");
  std::filesystem::copy_file(VirtualInstrument(), dir / "maker" / "hvdll.dll");
  nameDriverFolder("maker");

  const Finished done = runAlone({"record", "run", "--episodes", "2"});

  EXPECT_EQ(done.status, 1);
  EXPECT_THAT(done.err, HasSubstr("[Driver] Folder=maker is not a full path of a folder."));
  EXPECT_THAT(calls(), IsEmpty());
}

// The box used to say "not found, or could not be loaded" and list the very
// folder that held the library.
TEST_F(LoneTool, LibraryThatDoesNotLoadIsNamedWithWhy) {
  std::ofstream(programFolder() / "hvdll.dll", std::ios::binary) << "no library at all";

  const Finished done = runAlone({"record", "run", "--episodes", "2"});

  EXPECT_EQ(done.status, 1);
  // A library of the other width is refused with the same error.
  const std::string width =
      sizeof(void*) == 8 ? "It is not a 64-bit library: a 32-bit driver needs the 32-bit RaZezi."
                         : "It is not a 32-bit library: a 64-bit driver needs the 64-bit RaZezi.";
  EXPECT_THAT(done.err,
              HasSubstr("The driver library " + Utf8FromPath(programFolder() / "hvdll.dll") +
                        " could not be loaded (Windows error 193).\n" + width));
  EXPECT_THAT(done.err, Not(HasSubstr("not found")));
}

}  // namespace
}  // namespace razezi::test
