/*
 * Waits on the wake event, or only sleeps for NoWake, until the event is set or the deadline
 * passes, and waits again while time is left.
 */
#include <windows.h>

#include <algorithm>
#include <system_error>

#include "cli/wake.h"

namespace razezi::cli {

bool WokenBefore(WakeHandle wake, std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
    // Rounded up: a wait cut short of its deadline would only come back.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Capped below INFINITE, which would wait forever; a longer wait comes back early and loops.
    const auto timeout = static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1));
    const DWORD result = wake == NoWake
                             ? (::Sleep(timeout), WAIT_TIMEOUT)
                             : ::WaitForSingleObject(reinterpret_cast<HANDLE>(wake), timeout);
    if (result == WAIT_OBJECT_0) return true;
    if (result != WAIT_TIMEOUT) {
      throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                              "WaitForSingleObject");
    }
    // Checked against the clock, so a wait that returned before the deadline waits again for what
    // is left.
    if (Clock::now() >= deadline) return false;
  }
}

}  // namespace razezi::cli
