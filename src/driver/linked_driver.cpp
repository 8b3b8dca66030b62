#include <exception>
#include <string>

#include "driver/driver.h"
#include "driver/driver_export.h"
#include "driver/hvdll.h"
#include "platform/failure.h"

namespace razezi {
namespace {

// A C++ library behind the C interface may still throw (the virtual
// instrument does, to report a failed open). The program knows driver
// failures only as Failure, so nothing else may come out of a call.
template <typename Call>
std::int32_t Guarded(Call call) {
  try {
    return call();
  } catch (const std::exception& error) {
    throw Failure(std::string("Driver failure: ") + error.what());
  } catch (...) {
    throw Failure("Driver failure: unknown exception");
  }
}

class HvdllDriver final : public Driver {
public:
  std::int32_t DriverOpen() override {
    return Guarded([] { return ::DriverOpen(); });
  }
  std::int32_t DriverReadScan(std::int32_t channel, const float** data) override {
    return Guarded([=] { return ::DriverReadScan(channel, data); });
  }
  std::int32_t DriverSetScanTime(std::int32_t milliseconds) override {
    return Guarded([=] { return ::DriverSetScanTime(milliseconds); });
  }
  std::int32_t DriverClose() override {
    return Guarded([] { return ::DriverClose(); });
  }
  std::int32_t DriverConfigure(std::int32_t a, std::int32_t b, std::int32_t c) override {
    return Guarded([=] { return ::DriverConfigure(a, b, c); });
  }
  std::int32_t DriverSetMode(std::int32_t mode) override {
    return Guarded([=] { return ::DriverSetMode(mode); });
  }

  std::string InstrumentName() override {
    using NameFunction = const char* (*)();
    // The virtual instrument has it; the maker's library does not.
    static const auto name =
        reinterpret_cast<NameFunction>(FindDriverExport("DriverInstrumentName"));
    if (name == nullptr) return {};
    const char* text = name();
    return text == nullptr ? std::string() : std::string(text);
  }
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
