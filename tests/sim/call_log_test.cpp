/*
 * Checks the call log that the virtual instrument writes to the file named by RAZEZI_SIM_LOG. Each
 * driver call becomes one line holding its name, arguments and result, or the message it threw.
 * The line is written before the call returns, and the log carries on across a close and a reopen.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "virtual_instrument_fixture.h"

namespace razezi::sim_test {
namespace {

class CallLogTest : public VirtualInstrumentTest {
protected:
  void SetUp() override {
    VirtualInstrumentTest::SetUp();
    path_ = TempPath(".log");
    // A log left from an earlier run would add lines before this test's own.
    std::remove(path_.c_str());
    Set("RAZEZI_SIM_LOG", path_);
  }
  void TearDown() override {
    VirtualInstrumentTest::TearDown();
    std::remove(path_.c_str());
  }

  std::vector<std::string> Lines() const {
    std::ifstream file(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

private:
  std::string path_;
};

TEST_F(CallLogTest, WritesEachCallThroughAsItHappens) {
  // The first read answers 1. With "null" the second answers 0 without an array, and it is logged
  // as 0.
  Set("RAZEZI_SIM_STATUSES", "1,null");
  const float* data = nullptr;
  DriverOpen();
  DriverSetMode(0);
  DriverSetScanTime(100);
  DriverConfigure(5, 4, 1);
  DriverReadScan(1, &data);
  DriverReadScan(1, &data);
  // Scan time 0 is refused with -1, and the refusal is logged like any other result.
  DriverSetScanTime(0);
  // Already in the file while the library is open: the program may be killed.
  const std::vector<std::string> beforeClose = {
      "DriverOpen() = 0",           "DriverSetMode(0) = 0",
      "DriverSetScanTime(100) = 0", "DriverConfigure(5, 4, 1) = 0",
      "DriverReadScan(1) = 1",      "DriverReadScan(1) = 0",
      "DriverSetScanTime(0) = -1",
  };
  EXPECT_EQ(Lines(), beforeClose);

  DriverClose();
  DriverReadScan(1, &data);
  std::vector<std::string> all = beforeClose;
  all.push_back("DriverClose() = 0");
  all.push_back("DriverReadScan(1) = 3");
  EXPECT_EQ(Lines(), all);
}

// A reopened library goes on appending to the same log.
TEST_F(CallLogTest, RecordsAFailedOpenAndWhatFollows) {
  Set("RAZEZI_SIM_FAIL_OPEN", "1");
  EXPECT_EQ(FailureOf([] { return DriverOpen(); }),
            "the instrument does not answer (RAZEZI_SIM_FAIL_OPEN=1)");
  // A close after the failed open is still logged, with result 0.
  DriverClose();
  test::UnsetVariable("RAZEZI_SIM_FAIL_OPEN");
  DriverOpen();
  const std::vector<std::string> expected = {
      "DriverOpen() threw: the instrument does not answer (RAZEZI_SIM_FAIL_OPEN=1)",
      "DriverClose() = 0",
      "DriverOpen() = 0",
  };
  EXPECT_EQ(Lines(), expected);
}

}  // namespace
}  // namespace razezi::sim_test
