#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace razezi {

// The six operations of the driver library as the program calls them. The
// program goes through this table so that tests can put in a scripted driver.
class Driver {
public:
  virtual ~Driver() = default;
  virtual std::int32_t DriverOpen() = 0;
  virtual std::int32_t DriverReadScan(std::int32_t channel, const float** data) = 0;
  virtual std::int32_t DriverSetScanTime(std::int32_t milliseconds) = 0;
  virtual std::int32_t DriverClose() = 0;
  virtual std::int32_t DriverConfigure(std::int32_t a, std::int32_t b, std::int32_t c) = 0;
  virtual std::int32_t DriverSetMode(std::int32_t mode) = 0;

  // Not an operation of the maker's library: what the library says it
  // drives, when it says so ("Virtual instrument", "Replay of run.EP1");
  // empty for a library that does not.
  virtual std::string InstrumentName() { return {}; }
};

// The driver library the program is linked with (on Windows: loads it first,
// and throws a Failure when it or one of its operations is missing).
Driver& LinkedDriver();

// The folder of the maker's driver package, from the root of the current
// drive.
inline constexpr std::string_view DriverPackageFolder = "\\Program Files\\Varonel\\Helvora";

}  // namespace razezi
