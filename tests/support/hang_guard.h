#pragma once

#include <chrono>

namespace razezi::test {

// A test that waits for an event (a window mapped, a menu shown, a file
// written) ends its wait when the event comes: the bound only guards against
// a hang. A machine busy with other work, and the sanitizer build, which runs
// several times slower, can take many times what a quiet machine needs, so
// every such bound is the time a quiet release build needs at most,
// stretched by this (RAZEZI_HANG_GUARD_FACTOR, set by the build).
inline constexpr int HangGuardFactor = RAZEZI_HANG_GUARD_FACTOR;

constexpr std::chrono::milliseconds HangGuard(std::chrono::milliseconds usual) {
  return usual * HangGuardFactor;
}

}  // namespace razezi::test
