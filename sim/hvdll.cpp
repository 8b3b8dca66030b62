// The six operations of libhvdll.so over the virtual instrument. The library
// is built with hidden visibility and only the declarations of the driver's
// header are made visible here; hvdll.map then keeps the standard library's
// template instantiations from being exported beside them.
#pragma GCC visibility push(default)
#include "driver/hvdll.h"
#pragma GCC visibility pop

#include <exception>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

#include "call_log.h"
#include "failure_report.h"
#include "instrument.h"
#include "platform/utf8_path.h"
#include "settings.h"

namespace {

using razezi::sim::CallLog;
using razezi::sim::Instrument;

struct Session {
  std::mutex mutex;
  CallLog log;
  Instrument instrument;
  std::string name = "Virtual instrument";  // as of the latest open
  std::string faultingOperation;            // RAZEZI_SIM_FAULT as of the latest open
};

// Never destroyed: a program may close the instrument from its process exit
// hooks, which can run after the library's static objects are gone.
Session& TheSession() {
  static Session* const session = new Session;
  return *session;
}

// How one operation ended.
struct Outcome {
  std::int32_t result = 0;
  bool failed = false;   // the text is in FailureText()
  bool faulted = false;  // RAZEZI_SIM_FAULT names it
};

// The text of this thread's latest failure, kept beyond the call: on Windows
// no frame the program abandons may own it.
std::string& FailureText() {
  thread_local std::string text;
  return text;
}

// Thrown inside the library by the operation RAZEZI_SIM_FAULT names, so
// that the fault itself strikes outside the session's lock.
struct FaultDue {};

void FaultIfNamed(const Session& session, std::string_view operation) {
  if (session.faultingOperation == operation) throw FaultDue{};
}

// Runs one operation under the session's lock and logs how it ended. No
// exception leaves it.
template <typename Operation>
Outcome Run(std::string_view name, std::initializer_list<std::int32_t> arguments,
            Operation operation) {
  Session& session = TheSession();
  const std::lock_guard lock(session.mutex);
  Outcome outcome;
  try {
    outcome.result = operation(session);
    session.log.Returned(name, arguments, outcome.result);
  } catch (const FaultDue&) {
    session.log.Faulted(name, arguments);
    outcome.faulted = true;
  } catch (const std::exception& failure) {
    session.log.Threw(name, arguments, failure.what());
    FailureText() = failure.what();
    outcome.failed = true;
  }
  return outcome;
}

// The operation's result, or its failure reported as a C library reports
// one (failure_report.h). Nothing here owns anything: on Windows the
// program abandons this frame.
std::int32_t Answer(const Outcome& outcome) {
  if (outcome.faulted) razezi::sim::Fault();
  if (outcome.failed) razezi::sim::ReportFailure(FailureText());
  return outcome.result;
}

template <typename Operation>
std::int32_t Logged(std::string_view name, std::initializer_list<std::int32_t> arguments,
                    Operation operation) {
  return Answer(Run(name, arguments, operation));
}

Instrument::Clock::time_point Now() { return Instrument::Clock::now(); }

}  // namespace

int32_t HVDLL_CALL DriverOpen(void) {
  return Logged("DriverOpen", {}, [](Session& session) {
    session.instrument.Close();
    const razezi::sim::Settings settings = razezi::sim::SettingsFromEnvironment();
    session.log = settings.logPath.empty() ? CallLog() : CallLog(settings.logPath);
    session.faultingOperation = settings.faultingOperation;
    FaultIfNamed(session, "DriverOpen");
    session.name = settings.replayPath.empty()
                       ? "Virtual instrument"
                       : "Replay of " + razezi::Utf8FromPath(
                                            razezi::PathFromUtf8(settings.replayPath).filename());
    session.instrument.Open(settings, Now());
    return 0;
  });
}

int32_t HVDLL_CALL DriverReadScan(int32_t channel, const float** data) {
  return Logged("DriverReadScan", {channel}, [&](Session& session) {
    FaultIfNamed(session, "DriverReadScan");
    return session.instrument.ReadScan(channel, data, Now());
  });
}

int32_t HVDLL_CALL DriverSetScanTime(int32_t milliseconds) {
  return Logged("DriverSetScanTime", {milliseconds}, [&](Session& session) {
    FaultIfNamed(session, "DriverSetScanTime");
    return session.instrument.SetScanTime(milliseconds, Now());
  });
}

int32_t HVDLL_CALL DriverClose(void) {
  return Logged("DriverClose", {}, [](Session& session) {
    FaultIfNamed(session, "DriverClose");
    session.instrument.Close();
    return 0;
  });
}

int32_t HVDLL_CALL DriverConfigure(int32_t a, int32_t b, int32_t c) {
  return Logged("DriverConfigure", {a, b, c}, [](Session& session) {
    FaultIfNamed(session, "DriverConfigure");
    return session.instrument.Accept();
  });
}

int32_t HVDLL_CALL DriverSetMode(int32_t mode) {
  return Logged("DriverSetMode", {mode}, [](Session& session) {
    FaultIfNamed(session, "DriverSetMode");
    return session.instrument.Accept();
  });
}

// Not one of the maker's operations, and not in their library: the program
// looks it up by name to tell on its status line what it is driving.
extern "C" __attribute__((visibility("default"))) const char* DriverInstrumentName(void) {
  Session& session = TheSession();
  const std::lock_guard lock(session.mutex);
  return session.name.c_str();
}
