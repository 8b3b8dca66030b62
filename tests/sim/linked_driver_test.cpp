/*
 * Checks LinkedDriver, the Driver that calls the virtual instrument's library directly. An
 * exception the library throws becomes a Failure whose text is prefixed with "Driver failure: ".
 * Statuses and scan arrays pass through unchanged, and InstrumentName tells the lamp from a
 * replayed file. InstrumentIdentity names the linked driver "virtual" and any other driver by the
 * full path of a library file. FindDriverExport answers nullptr for a name the library lacks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "driver/driver.h"
#include "driver/driver_export.h"
#include "driver/driver_library.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"
#include "recording.h"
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
  // The script sets only the reads: 0 with an array, then 7. Scan time 0 gives -1 and a read after
  // the close gives 3, whatever the script says.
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

// The status line's name of what runs: the lamp, or the file played back.
TEST_F(LinkedDriverTest, NamesTheVirtualInstrumentOrTheReplayItPlays) {
  Driver& driver = LinkedDriver();
  ASSERT_EQ(driver.DriverOpen(), 0);
  EXPECT_EQ(driver.InstrumentName(), "Virtual instrument");
  EXPECT_EQ(driver.DriverClose(), 0);

  const std::string replay = TempPath("run.EP1");
  WriteFile(replay, RecordingBytes(2));
  // The same driver, reopened with the variable set, plays the file instead of the lamp.
  Set("RAZEZI_SIM_REPLAY", replay);
  ASSERT_EQ(driver.DriverOpen(), 0);
  // Only the file name follows "Replay of ", not its folder.
  EXPECT_EQ(driver.InstrumentName(), "Replay of " + Utf8FromPath(PathFromUtf8(replay).filename()));
  EXPECT_EQ(driver.DriverClose(), 0);
}

// A spectrum records the instrument it was taken on: the virtual one by
// that name, a maker's library (which names nothing) by its full path.
TEST_F(LinkedDriverTest, IdentifiesTheVirtualInstrumentOrTheDriverLibraryByItsFullPath) {
  // Unnamed implements only the six operations, so InstrumentIdentity falls back to a library
  // path. The checks below require that path to be absolute and an existing file.
  class Unnamed final : public Driver {
  public:
    std::int32_t DriverOpen() override { return 0; }
    std::int32_t DriverReadScan(std::int32_t, const float**) override { return 0; }
    std::int32_t DriverSetScanTime(std::int32_t) override { return 0; }
    std::int32_t DriverClose() override { return 0; }
    std::int32_t DriverConfigure(std::int32_t, std::int32_t, std::int32_t) override { return 0; }
    std::int32_t DriverSetMode(std::int32_t) override { return 0; }
  } unnamed;
  EXPECT_EQ(InstrumentIdentity(LinkedDriver()), "virtual");

  const std::filesystem::path library = PathFromUtf8(InstrumentIdentity(unnamed));
  EXPECT_TRUE(library.is_absolute()) << Utf8FromPath(library);
  EXPECT_TRUE(std::filesystem::is_regular_file(library)) << Utf8FromPath(library);
  EXPECT_NE(Utf8FromPath(library.filename()).find("hvdll"), std::string::npos)
      << Utf8FromPath(library);
}

// A maker's library has only its six operations: looking up anything else
// finds nothing rather than failing.
TEST_F(LinkedDriverTest, LooksUpAnExportTheLibraryLacksAsNothing) {
  // A missing name gives nullptr rather than a throw, while DriverInstrumentName, which the
  // virtual library exports, is found.
  EXPECT_EQ(FindDriverExport("DriverNoSuchExport"), nullptr);
  EXPECT_NE(FindDriverExport("DriverInstrumentName"), nullptr);
}

}  // namespace
}  // namespace razezi::sim_test
