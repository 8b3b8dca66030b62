/*
 * Each queue method appends one scripted read, tagged by what it does to the caller's pointer: set
 * it to a scan, set it to null, or leave it alone. Every driver call goes through record, which
 * logs it in the shared journal and in calls(), then throws any failure armed for that operation.
 * DriverReadScan takes reads in queue order; once the queue is empty it returns defaultStatus_, 1
 * unless set.
 */
#include "scripted_driver.h"

namespace razezi::test {

void ScriptedDriver::queueStatus(std::int32_t status) {
  reads_.push_back(Read{status, Read::Untouched, {}});
}

void ScriptedDriver::queueScan(const Scan& scan, std::int32_t status) {
  reads_.push_back(Read{status, Read::Data, scan});
}

void ScriptedDriver::queueNullScan(std::int32_t status) {
  reads_.push_back(Read{status, Read::Null, {}});
}

void ScriptedDriver::record(DriverOp op, std::string call) {
  journal_.add(call);
  calls_.push_back(std::move(call));
  // The armed failure is erased before it is rethrown, so it fires once, and the call is already
  // logged when it does.
  auto failure = failures_.find(op);
  if (failure != failures_.end()) {
    std::exception_ptr pending = failure->second;
    failures_.erase(failure);
    std::rethrow_exception(pending);
  }
}

std::int32_t ScriptedDriver::DriverOpen() {
  record(DriverOp::Open, "DriverOpen()");
  return 0;
}

std::int32_t ScriptedDriver::DriverReadScan(std::int32_t channel, const float** data) {
  record(DriverOp::ReadScan, "DriverReadScan(" + std::to_string(channel) + ")");
  lastDataAddress_ = data;
  if (reads_.empty()) {
    return defaultStatus_;
  }
  const Read read = reads_.front();
  reads_.pop_front();
  if (read.pointer == Read::Data) {
    // The scan is copied into current_ so that the pointer handed out stays valid after the read
    // is popped; it is overwritten by the next Data read.
    current_ = read.scan;
    *data = current_.data();
  } else if (read.pointer == Read::Null) {
    *data = nullptr;
  }
  return read.status;
}

std::int32_t ScriptedDriver::DriverSetScanTime(std::int32_t milliseconds) {
  record(DriverOp::SetScanTime, "DriverSetScanTime(" + std::to_string(milliseconds) + ")");
  return 0;
}

std::int32_t ScriptedDriver::DriverClose() {
  record(DriverOp::Close, "DriverClose()");
  return 0;
}

std::int32_t ScriptedDriver::DriverConfigure(std::int32_t a, std::int32_t b, std::int32_t c) {
  record(DriverOp::Configure, "DriverConfigure(" + std::to_string(a) + ", " + std::to_string(b) +
                                  ", " + std::to_string(c) + ")");
  return 0;
}

std::int32_t ScriptedDriver::DriverSetMode(std::int32_t mode) {
  record(DriverOp::SetMode, "DriverSetMode(" + std::to_string(mode) + ")");
  return 0;
}

}  // namespace razezi::test
