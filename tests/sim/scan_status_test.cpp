#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "recording.h"
#include "virtual_instrument_fixture.h"

namespace razezi::sim_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A call of DriverReadScan, bracketed by the test's own clock readings.
struct TimedRead {
  Clock::time_point before;
  Clock::time_point after;
  int status;
};

// The lamp, or a recording of three scans played back: both follow the scan
// time.
class ScanTimingTest : public VirtualInstrumentTest, public ::testing::WithParamInterface<bool> {
protected:
  static constexpr int kRecords = 3;

  void SetUp() override {
    VirtualInstrumentTest::SetUp();
    if (Replaying()) {
      path_ = TempPath(".EP1");
      WriteFile(path_, RecordingBytes(kRecords));
      Set("RAZEZI_SIM_REPLAY", path_);
    }
  }
  void TearDown() override {
    VirtualInstrumentTest::TearDown();
    if (Replaying()) std::remove(path_.c_str());
  }

  static bool Replaying() { return GetParam(); }

private:
  std::string path_;
};

INSTANTIATE_TEST_SUITE_P(Sources, ScanTimingTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Replay" : "Lamp"; });

// The assertions only use what the bracketing readings prove, so a slow or
// loaded machine cannot make them fail: a complete scan must come at least a
// scan time after the previous one began, and "not yet" must not come when a
// whole scan time has surely passed.
TEST_P(ScanTimingTest, AnswersNotYetUntilTheScanTimeHasPassed) {
  const milliseconds scanTime(20);
  ASSERT_EQ(DriverOpen(), 0);
  ASSERT_EQ(DriverSetScanTime(60000), 0);
  const float* data = nullptr;
  EXPECT_EQ(DriverReadScan(1, &data), 1) << "a minute cannot have passed";
  // Long enough that only a restart by the new scan time can hold back a scan.
  std::this_thread::sleep_for(milliseconds(50));

  TimedRead reference{Clock::now(), {}, 0};  // the scan time restarts the scan
  ASSERT_EQ(DriverSetScanTime(static_cast<int>(scanTime.count())), 0);
  reference.after = Clock::now();

  int complete = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (complete < 4 && Clock::now() < deadline) {
    TimedRead read{Clock::now(), {}, 0};
    read.status = DriverReadScan(1, &data);
    read.after = Clock::now();
    if (read.status == 1) {
      EXPECT_LT(read.before - reference.after, scanTime);
    } else {
      ASSERT_EQ(read.status, 0);
      EXPECT_GE(read.after - reference.before, scanTime);
      if (Replaying()) {
        EXPECT_EQ(BitsOf(data), ReplayedScanOf(complete % kRecords)) << "scan " << complete;
      }
      reference = read;
      ++complete;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  EXPECT_EQ(complete, 4) << "no scan within 20 s at a scan time of 20 ms";
}

using StatusScriptTest = VirtualInstrumentTest;

TEST_F(StatusScriptTest, AnswersTheScriptThenResumes) {
  struct Expected {
    int status;
    enum { kUntouched, kScan, kNull } data;
  };
  const Expected expected[] = {
      {1, Expected::kUntouched},
      {1, Expected::kUntouched},
      {0, Expected::kScan},
      {2, Expected::kUntouched},
      {5, Expected::kUntouched},
      {-1, Expected::kScan},
      {0, Expected::kNull},
      // the script is used up: a long scan is under way again
      {1, Expected::kUntouched},
  };
  Set("RAZEZI_SIM_STATUSES", "1,1,0,2,5,-1, null ");
  ASSERT_EQ(DriverOpen(), 0);
  ASSERT_EQ(DriverSetScanTime(60000), 0);

  const float sentinel[1] = {};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("call " + std::to_string(i + 1));
    const float* data = sentinel;
    EXPECT_EQ(DriverReadScan(1, &data), expected[i].status);
    switch (expected[i].data) {
      case Expected::kUntouched:
        EXPECT_EQ(data, sentinel);
        break;
      case Expected::kScan:
        ASSERT_NE(data, sentinel);
        ASSERT_NE(data, nullptr);
        EXPECT_GT(data[PixelCount - 1], 0.0f);  // a detector reading, readable to the end
        break;
      case Expected::kNull:
        EXPECT_EQ(data, nullptr);
        break;
    }
  }
}

TEST_F(StatusScriptTest, ReopeningStartsTheScriptAgain) {
  Set("RAZEZI_SIM_STATUSES", "7");
  const float* data = nullptr;
  for (int open = 0; open < 2; ++open) {
    ASSERT_EQ(DriverOpen(), 0);
    ASSERT_EQ(DriverSetScanTime(60000), 0);
    EXPECT_EQ(DriverReadScan(1, &data), 7);
    EXPECT_EQ(DriverReadScan(1, &data), 1);
  }
}

// A driver that lost a pixel's count, for the program's end-to-end tests of
// what it does with one.
TEST_F(StatusScriptTest, LostValueFaultsTheNamedPixelOfEveryNthScan) {
  const struct {
    const char* fault;
    bool nan;
    int every;
  } cases[] = {{"nan:600", true, 1}, {"inf:2050/3", false, 3}, {" nan:0/2 ", true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Set("RAZEZI_SIM_FAULT", c.fault);
    Set("RAZEZI_SIM_STATUSES", "0,0,0,0,0,0");
    ASSERT_EQ(DriverOpen(), 0);
    const std::string_view text(c.fault);
    const int pixel = std::stoi(std::string(text.substr(text.find(':') + 1)));
    for (int scan = 1; scan <= 6; ++scan) {
      const float* data = nullptr;
      ASSERT_EQ(DriverReadScan(1, &data), 0);
      const bool faulted = scan % c.every == 0;
      const float value = data[pixel];
      EXPECT_EQ(std::isnan(value), faulted && c.nan) << "scan " << scan;
      EXPECT_EQ(std::isinf(value), faulted && !c.nan) << "scan " << scan;
      const int neighbour = pixel == 0 ? 1 : pixel - 1;
      EXPECT_TRUE(std::isfinite(data[neighbour])) << "scan " << scan;
    }
    test::UnsetVariable("RAZEZI_SIM_FAULT");
  }
}

using OpenFailureTest = VirtualInstrumentTest;

TEST_F(OpenFailureTest, FailsAndLeavesTheInstrumentClosed) {
  Set("RAZEZI_SIM_FAIL_OPEN", "1");
  Set("RAZEZI_SIM_STATUSES", "0");
  EXPECT_EQ(FailureOf([] { return DriverOpen(); }),
            "the instrument does not answer (RAZEZI_SIM_FAIL_OPEN=1)");
  const float* data = nullptr;
  EXPECT_EQ(DriverReadScan(1, &data), 3);
  EXPECT_EQ(DriverClose(), 0) << "the program closes the driver after a failed start-up";

  Set("RAZEZI_SIM_FAIL_OPEN", "0");
  EXPECT_EQ(DriverOpen(), 0);
  EXPECT_EQ(DriverReadScan(1, &data), 0);
}

// A typo in a fault script must not run the instrument unscripted.
TEST_F(OpenFailureTest, MalformedVariablesFailTheOpen) {
  const struct {
    const char* variable;
    std::string value;
  } cases[] = {
      {"RAZEZI_SIM_STATUSES", "1,,0"},
      {"RAZEZI_SIM_STATUSES", "1;2"},
      {"RAZEZI_SIM_STATUSES", "nul"},
      {"RAZEZI_SIM_STATUSES", "0x10"},
      {"RAZEZI_SIM_STATUSES", "2147483648"},
      {"RAZEZI_SIM_STATUSES", "1,"},
      {"RAZEZI_SIM_SEED", "-1"},
      {"RAZEZI_SIM_SEED", "12 apples"},
      {"RAZEZI_SIM_FAIL_OPEN", "yes"},
      {"RAZEZI_SIM_FAULT", "opne"},
      {"RAZEZI_SIM_FAULT", "nan:2051"},
      {"RAZEZI_SIM_FAULT", "inf:-1"},
      {"RAZEZI_SIM_FAULT", "nan:600/0"},
      {"RAZEZI_SIM_FAULT", "nan:"},
      {"RAZEZI_SIM_FAULT", "zero:600"},
      {"RAZEZI_SIM_LOG", "/nonexistent-folder/hvdll.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    Set(c.variable, c.value);
    const std::string failure = FailureOf([] { return DriverOpen(); });
    EXPECT_NE(failure.find(c.variable), std::string::npos) << failure;
    const float* data = nullptr;
    EXPECT_EQ(DriverReadScan(1, &data), 3);
    test::UnsetVariable(c.variable);
  }
}

using RefusedCallTest = VirtualInstrumentTest;

TEST_F(RefusedCallTest, ClosedInstrumentAndBadArguments) {
  const float* data = nullptr;
  EXPECT_EQ(DriverReadScan(1, &data), 3) << "closed";
  EXPECT_EQ(DriverSetScanTime(100), -1) << "closed";
  EXPECT_EQ(DriverSetMode(0), -1) << "closed";

  Set("RAZEZI_SIM_STATUSES", "0");
  ASSERT_EQ(DriverOpen(), 0);
  EXPECT_EQ(DriverSetScanTime(0), -1);
  EXPECT_EQ(DriverReadScan(0, &data), 3);
  EXPECT_EQ(DriverReadScan(9, &data), 3);
  EXPECT_EQ(DriverReadScan(1, nullptr), 3);
  EXPECT_EQ(DriverReadScan(8, &data), 0) << "refused reads leave the script alone";
}

}  // namespace
}  // namespace razezi::sim_test
