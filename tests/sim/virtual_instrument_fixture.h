#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "driver/guarded_call.h"
#include "driver/hvdll.h"
#include "driver/scan.h"
#include "environment.h"
#include "platform/failure.h"

namespace razezi::sim_test {

// Each test starts from an unconfigured environment and leaves the library
// closed, whether the tests of a binary run in one process or one by one.
class VirtualInstrumentTest : public ::testing::Test {
protected:
  void SetUp() override { ClearVariables(); }
  void TearDown() override {
    DriverClose();
    ClearVariables();
  }

  static void Set(const char* name, const std::string& value) {
    ASSERT_TRUE(test::SetVariable(name, value)) << name;
  }

  // Opens with a script of complete scans ("0,0,...") so that a test gets
  // its exposures without waiting for the clock.
  static void OpenForScans(int scanTimeMs, int scans) {
    std::string script = "0";
    for (int i = 1; i < scans; ++i) script += ",0";
    Set("RAZEZI_SIM_STATUSES", script);
    ASSERT_EQ(DriverOpen(), 0);
    ASSERT_EQ(DriverSetScanTime(scanTimeMs), 0);
  }

  // The next scripted scan, copied out of the driver's array.
  static Scan ScriptedScan() {
    const float* data = nullptr;
    Scan scan{};
    EXPECT_EQ(DriverReadScan(1, &data), 0);
    EXPECT_NE(data, nullptr);
    if (data != nullptr) std::copy(data, data + PixelCount, scan.begin());
    return scan;
  }

  // The text of the failure `call` reports, taken as the program takes it
  // (through the guard every driver call goes through, which raises a
  // DriverFailure, the kind the hardware problem box shows the text of);
  // empty when it returns. The library reports a failure as a C library
  // can, which on Windows is no C++ exception.
  template <typename Call>
  static std::string FailureOf(Call call) {
    try {
      GuardedDriverCall(call);
      return {};
    } catch (const DriverFailure& failure) {
      const std::string message = failure.what();
      const std::string prefix = "Driver failure: ";
      EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
      return message.substr(message.rfind(prefix, 0) == 0 ? prefix.size() : 0);
    }
  }

  // A path for this test's files that no parallel test process shares.
  static std::string TempPath(const std::string& suffix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    std::replace(name.begin(), name.end(), '/', '-');  // parameterized tests
    return ::testing::TempDir() + "razezi-sim-" + std::to_string(getpid()) + "-" + name + suffix;
  }

private:
  static void ClearVariables() {
    for (const char* name :
         {"RAZEZI_SIM_STATUSES", "RAZEZI_SIM_FAIL_OPEN", "RAZEZI_SIM_LOG", "RAZEZI_SIM_SEED",
          "RAZEZI_SIM_REPLAY", "RAZEZI_SIM_CALIBRATION", "RAZEZI_SIM_FAULT", "RAZEZI_SIM_SCENE"}) {
      test::UnsetVariable(name);
    }
  }
};

}  // namespace razezi::sim_test
