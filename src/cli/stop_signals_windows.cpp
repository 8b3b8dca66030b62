#include <windows.h>

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <system_error>

#include "cli/stop_signals.h"

namespace razezi::cli {
namespace {

std::atomic<bool> Installed{false};
std::atomic<int> Received{0};
std::atomic<int> Latest{0};

// Made once and never closed: a handler still running on the system's
// thread after the StopSignals has gone must never meet a closed handle.
HANDLE ManualResetEvent() {
  const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "event for stop signals");
  }
  return event;
}
HANDLE Woken() {
  static const HANDLE event = ManualResetEvent();
  return event;
}
// Set once the StopSignals is gone, the loop's work being done.
HANDLE Released() {
  static const HANDLE event = ManualResetEvent();
  return event;
}

// What a console event asks: nothing for an event not ours. Ctrl+C and
// Ctrl+Break are one request each, the first to stop, the next to end.
// Closing the console, logging off and shutting down leave the process a few
// seconds before the system ends it, too few to let the series run out: each
// is the second request at once, which ends the series and shuts the
// instrument down while the process may still run.
struct ConsoleRequest {
  int signal;
  int count;
};

ConsoleRequest RequestOf(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
      return {SIGINT, 1};
    case CTRL_BREAK_EVENT:
      return {SIGBREAK, 1};
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return {SIGTERM, 2};
    default:
      return {0, 0};
  }
}

// Runs on a thread of its own, which the system starts for each event.
BOOL WINAPI OnConsoleControl(DWORD type) {
  const ConsoleRequest request = RequestOf(type);
  if (request.count == 0) return FALSE;
  Latest = request.signal;
  if ((Received += request.count) >= 2) ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  ::SetEvent(Woken());
  // The system ends the process as soon as this returns from an event that
  // ends it; until then the loop has the time to shut the instrument down.
  if (request.count == 2) ::WaitForSingleObject(Released(), INFINITE);
  return TRUE;
}

}  // namespace

StopSignals::StopSignals() {
  if (Installed.exchange(true)) throw std::logic_error("StopSignals exists already");
  ::ResetEvent(Woken());
  ::ResetEvent(Released());
  Received = 0;
  Latest = 0;
  wake_ = reinterpret_cast<WakeHandle>(Woken());
  if (!::SetConsoleCtrlHandler(OnConsoleControl, TRUE)) {
    Installed = false;
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "SetConsoleCtrlHandler");
  }
}

StopSignals::~StopSignals() {
  // Released first: the system may run the handlers under a lock of its
  // own, which the removal of a handler waits for.
  ::SetEvent(Released());
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  Installed = false;
}

int StopSignals::take() {
  // Reset before counting: a request that comes in between sets it again.
  ::ResetEvent(Woken());
  return Received;
}

int StopSignals::latest() const { return Latest; }

}  // namespace razezi::cli
