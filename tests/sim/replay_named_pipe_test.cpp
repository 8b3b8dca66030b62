// A named pipe in place of the recording (POSIX only: Windows has no named
// pipe in the file system).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "virtual_instrument_fixture.h"

namespace razezi::sim_test {
namespace {

// Opening waits for a writer unless told not to: the open would hang the
// program's start-up instead of failing it.
TEST_F(VirtualInstrumentTest, ANamedPipeAsTheRecordingFailsTheOpenWithoutWaiting) {
  const std::string path = TempPath(".EP1");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  Set("RAZEZI_SIM_REPLAY", path);
  EXPECT_EQ(FailureOf([] { return DriverOpen(); }),
            "RAZEZI_SIM_REPLAY: " + path + ": not a regular file");
  const float* data = nullptr;
  EXPECT_EQ(DriverReadScan(1, &data), 3) << "closed";
  std::remove(path.c_str());
}

}  // namespace
}  // namespace razezi::sim_test
