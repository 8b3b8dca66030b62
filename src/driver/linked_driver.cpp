#include "driver/driver.h"
#include "driver/driver_export.h"
#include "driver/guarded_call.h"
#include "driver/hvdll.h"

namespace razezi {
namespace {

class HvdllDriver final : public Driver {
public:
  std::int32_t DriverOpen() override {
    return GuardedDriverCall([] { return ::DriverOpen(); });
  }
  std::int32_t DriverReadScan(std::int32_t channel, const float** data) override {
    return GuardedDriverCall([=] { return ::DriverReadScan(channel, data); });
  }
  std::int32_t DriverSetScanTime(std::int32_t milliseconds) override {
    return GuardedDriverCall([=] { return ::DriverSetScanTime(milliseconds); });
  }
  std::int32_t DriverClose() override {
    return GuardedDriverCall([] { return ::DriverClose(); });
  }
  std::int32_t DriverConfigure(std::int32_t a, std::int32_t b, std::int32_t c) override {
    return GuardedDriverCall([=] { return ::DriverConfigure(a, b, c); });
  }
  std::int32_t DriverSetMode(std::int32_t mode) override {
    return GuardedDriverCall([=] { return ::DriverSetMode(mode); });
  }

  std::string InstrumentName() override { return ExportedInstrumentName(); }
};

}  // namespace

// Never destroyed: the process exit hooks shut the instrument down through
// it, and they can run after the program's static objects are gone (when the
// toolkit ends the process with exit() from inside its event loop).
Driver& LinkedDriver() {
  static Driver* const driver = new HvdllDriver;
  return *driver;
}

}  // namespace razezi
