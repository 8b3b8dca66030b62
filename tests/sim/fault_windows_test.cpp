// A virtual instrument that faults (RAZEZI_SIM_FAULT): an access violation
// inside the library, which only the Windows program survives. Each used to
// end the process as an unhandled exception.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "virtual_instrument_fixture.h"

namespace razezi::sim_test {
namespace {

using FaultTest = VirtualInstrumentTest;

std::string LastLine(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line, last;
  while (std::getline(in, line)) last = line;
  return last;
}

TEST_F(FaultTest, FaultOfEachOperationIsTheDriverFailureAndTheLibraryAnswersAfterIt) {
  struct Case {
    const char* operation;
    const char* logged;
    std::int32_t (*call)();
  };
  const Case cases[] = {
      {"open", "DriverOpen() faulted", [] { return DriverOpen(); }},
      {"read", "DriverReadScan(1) faulted",
       [] {
         const float* data = nullptr;
         return DriverReadScan(1, &data);
       }},
      {"scantime", "DriverSetScanTime(100) faulted", [] { return DriverSetScanTime(100); }},
      {"configure", "DriverConfigure(5, 4, 1) faulted", [] { return DriverConfigure(5, 4, 1); }},
      {"mode", "DriverSetMode(0) faulted", [] { return DriverSetMode(0); }},
      {"close", "DriverClose() faulted", [] { return DriverClose(); }},
  };
  const std::string log = TempPath(".log");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    std::remove(log.c_str());
    Set("RAZEZI_SIM_LOG", log);
    Set("RAZEZI_SIM_FAULT", c.operation);
    if (c.call != cases[0].call) {
      ASSERT_EQ(DriverOpen(), 0);
    }

    EXPECT_EQ(FailureOf(c.call), "exception 0xC0000005");
    EXPECT_EQ(LastLine(log), c.logged);

    // Nothing of the library was left held: it opens again.
    test::UnsetVariable("RAZEZI_SIM_FAULT");
    EXPECT_EQ(DriverOpen(), 0);
    EXPECT_EQ(DriverClose(), 0);
  }
  std::remove(log.c_str());
}

}  // namespace
}  // namespace razezi::sim_test
