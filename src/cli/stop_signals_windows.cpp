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

// Runs on a thread of its own, which the system starts for each event.
BOOL WINAPI OnConsoleControl(DWORD type) {
  int signal;
  switch (type) {
    case CTRL_C_EVENT:
      signal = SIGINT;
      break;
    case CTRL_BREAK_EVENT:
      signal = SIGBREAK;
      break;
    case CTRL_CLOSE_EVENT:
      signal = SIGTERM;
      break;
    default:
      return FALSE;
  }
  Latest = signal;
  if (++Received >= 2) ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  ::SetEvent(Woken());
  // The system ends the process as soon as this returns from a closing
  // console; until then (at most the few seconds the system allows) the
  // loop has time to finish the series as a first request asks.
  if (type == CTRL_CLOSE_EVENT) ::WaitForSingleObject(Released(), INFINITE);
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
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  ::SetEvent(Released());
  Installed = false;
}

int StopSignals::take() {
  // Reset before counting: a request that comes in between sets it again.
  ::ResetEvent(Woken());
  return Received;
}

int StopSignals::latest() const { return Latest; }

}  // namespace razezi::cli
