#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "driver/scan.h"
#include "journal.h"

namespace razezi::test {

enum class DriverOp { Open, ReadScan, SetScanTime, Close, Configure, SetMode };

// The driver library as a test scripts it. Every call is recorded, in the
// shared journal and in calls(), as e.g. "DriverConfigure(5, 4, 1)" or
// "DriverReadScan(1)". DriverReadScan answers from a queue of reads and,
// once that is empty, with the default status and without touching the
// caller's pointer. The other operations return 0.
class ScriptedDriver final : public Driver {
public:
  explicit ScriptedDriver(Journal& journal) : journal_(journal) {}

  // A read that returns `status` and leaves the caller's pointer alone.
  void queueStatus(std::int32_t status);
  // A complete scan: the caller's pointer is set to a copy of `scan`, which
  // stays valid until the next read.
  void queueScan(const Scan& scan, std::int32_t status = 0);
  // A complete-scan status with a null scan address.
  void queueNullScan(std::int32_t status = 0);
  void setDefaultStatus(std::int32_t status) { defaultStatus_ = status; }
  // The next call of `op` is recorded and then throws `failure`.
  template <typename E>
  void failNext(DriverOp op, E failure) {
    failures_[op] = std::make_exception_ptr(std::move(failure));
  }

  const std::vector<std::string>& calls() const { return calls_; }
  std::size_t pendingReads() const { return reads_.size(); }
  // The pointer variable the latest DriverReadScan was given.
  const float* const* lastDataAddress() const { return lastDataAddress_; }

  std::int32_t DriverOpen() override;
  std::int32_t DriverReadScan(std::int32_t channel, const float** data) override;
  std::int32_t DriverSetScanTime(std::int32_t milliseconds) override;
  std::int32_t DriverClose() override;
  std::int32_t DriverConfigure(std::int32_t a, std::int32_t b, std::int32_t c) override;
  std::int32_t DriverSetMode(std::int32_t mode) override;
  // What the driver says it drives: nothing, as the maker's library, until
  // named (as the virtual instrument names itself).
  std::string InstrumentName() override { return instrumentName_; }
  void setInstrumentName(std::string name) { instrumentName_ = std::move(name); }

private:
  struct Read {
    std::int32_t status;
    enum { Untouched, Data, Null } pointer;
    Scan scan;
  };

  void record(DriverOp op, std::string call);

  Journal& journal_;
  std::vector<std::string> calls_;
  std::deque<Read> reads_;
  std::int32_t defaultStatus_ = 1;
  std::map<DriverOp, std::exception_ptr> failures_;
  Scan current_{};
  const float* const* lastDataAddress_ = nullptr;
  std::string instrumentName_;
};

}  // namespace razezi::test
