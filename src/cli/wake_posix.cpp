/*
 * Waits with ppoll until the wake pipe's read end is readable or the deadline passes, and tries
 * again with the time then left after an interrupted call.
 */
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "cli/wake.h"

namespace razezi::cli {

bool WokenBefore(WakeHandle wake, std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    // A deadline already past gives a zero timeout, so the poll still reports a waiting wake
    // before it reports the deadline.
    const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
    // NoWake's -1 makes ppoll ignore the entry, so the call only sleeps.
    pollfd watched{static_cast<int>(wake), POLLIN, 0};
    const int ready = ::ppoll(&watched, 1, &timeout, nullptr);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "ppoll");
    }
    if (ready == 0 && Clock::now() >= deadline) return false;
  }
}

}  // namespace razezi::cli
