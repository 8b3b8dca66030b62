// The program as a user runs it: the real binary on the virtual instrument,
// without a screen, ended by the signals that end a desktop session.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "program_process.h"
#include "temp_dir.h"
#include "virtual_display.h"

namespace razezi::e2e {
namespace {

constexpr int ReadsToWaitFor = 3;

bool IsCompleteRead(const std::string& line) {
  const std::string prefix = "DriverReadScan(1) = ";
  return line.starts_with(prefix) && std::atoi(line.c_str() + prefix.size()) <= 0;
}

// The program on Qt's offscreen platform, or on the X display `display`
// (e.g. ":5"), with no fault of the virtual instrument set.
class Program : public ProgramProcess {
public:
  explicit Program(const test::TempDir& dir, const std::string& display = "")
      : ProgramProcess(dir.path(), {RAZEZI_PROGRAM, display, {}, {"RAZEZI_SIM_"}, {}}) {}

  // True once the log shows `count` complete reads.
  bool awaitCompleteReads(int count) const {
    return await([&] {
      const auto lines = FileLines(callLog());
      return std::count_if(lines.begin(), lines.end(), IsCompleteRead) >= count;
    });
  }
};

class ProgramEndsBySignal : public testing::TestWithParam<int> {};

TEST_P(ProgramEndsBySignal, ReadsScansAndShutsTheInstrumentDownOnce) {
  test::TempDir dir;
  Program program(dir);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.awaitCompleteReads(ReadsToWaitFor))
      << "log:\n"
      << FileContents(program.callLog()) << "stderr:\n"
      << FileContents(program.stderrFile());

  program.signal(GetParam());
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << "wait status " << *status << ", stderr:\n"
      << FileContents(program.stderrFile());

  const std::vector<std::string> calls = program.calls();
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
            (std::vector<std::string>{"DriverOpen()", "DriverSetMode(0)", "DriverSetScanTime(100)",
                                      "DriverConfigure(5, 4, 1)"}));
  EXPECT_TRUE(std::all_of(calls.begin() + 4, calls.end() - 1, [](const std::string& call) {
    return call == "DriverReadScan(1)";
  })) << FileContents(program.callLog());
  EXPECT_EQ(calls.back(), "DriverClose()");
}

// The display server going away ends the program from inside the toolkit's
// event loop; the instrument is shut down all the same, and once.
TEST(ProgramOnADisplay, ShutsTheInstrumentDownOnceWhenTheDisplayGoesAway) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  test::TempDir dir;
  Program program(dir, display.name());
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.awaitCompleteReads(ReadsToWaitFor))
      << "log:\n"
      << FileContents(program.callLog()) << "stderr:\n"
      << FileContents(program.stderrFile());

  display.end();
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end";

  const std::vector<std::string> calls = program.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DriverClose()"), 1)
      << FileContents(program.callLog());
  EXPECT_EQ(calls.back(), "DriverClose()");
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndsBySignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace razezi::e2e
