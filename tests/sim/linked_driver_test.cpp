#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"
#include "platform/failure.h"
#include "virtual_instrument_fixture.h"

namespace razezi::sim_test {
namespace {

using LinkedDriverTest = VirtualInstrumentTest;

TEST_F(LinkedDriverTest, TurnsAnExceptionFromTheLibraryIntoAFailure) {
  Set("RAZEZI_SIM_FAIL_OPEN", "1");
  try {
    LinkedDriver().DriverOpen();
    ADD_FAILURE() << "opened";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(),
                 "Driver failure: the instrument does not answer (RAZEZI_SIM_FAIL_OPEN=1)");
  }
}

TEST_F(LinkedDriverTest, PassesCallsAndResultsThrough) {
  Set("RAZEZI_SIM_STATUSES", "0,7");
  Driver& driver = LinkedDriver();
  ASSERT_EQ(driver.DriverOpen(), 0);
  EXPECT_EQ(driver.DriverSetMode(0), 0);
  EXPECT_EQ(driver.DriverSetScanTime(0), -1);
  EXPECT_EQ(driver.DriverConfigure(5, 4, 1), 0);
  const float* data = nullptr;
  EXPECT_EQ(driver.DriverReadScan(1, &data), 0);
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(driver.DriverReadScan(1, &data), 7);
  EXPECT_EQ(driver.DriverClose(), 0);
  EXPECT_EQ(driver.DriverReadScan(1, &data), 3);
}

}  // namespace
}  // namespace razezi::sim_test
