#pragma once

#include <chrono>
#include <cstdint>

namespace razezi::cli {

// What wakes the headless loop from outside (the stop signals): the read end
// of a pipe on POSIX, which is readable while something waits to be taken,
// an event on Windows, set meanwhile. Handed around as a number, so that the
// loop need not know which.
using WakeHandle = std::intptr_t;
inline constexpr WakeHandle NoWake = -1;

// True when `wake` is readable or set before `deadline`, false once the
// deadline has passed. A wake wins over a deadline already past, so that a
// stop is never left waiting behind a late tick. NoWake only sleeps.
bool WokenBefore(WakeHandle wake, std::chrono::steady_clock::time_point deadline);

}  // namespace razezi::cli
