#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "cli/stop_signals.h"

namespace razezi::cli {
namespace {

bool Woken(WakeHandle wake, DWORD ms) {
  return ::WaitForSingleObject(reinterpret_cast<HANDLE>(wake), ms) == WAIT_OBJECT_0;
}

// The console's events come on a thread of the system's: the wake is
// waited for, not looked at once.
TEST(StopSignals, CountsEachConsoleEventAndWakesTheLoop) {
  StopSignals signals;
  EXPECT_FALSE(Woken(signals.wake(), 0));

  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) << ::GetLastError();
  ASSERT_TRUE(Woken(signals.wake(), 5000));
  EXPECT_EQ(signals.take(), 1);
  EXPECT_EQ(signals.latest(), SIGBREAK);
  EXPECT_FALSE(Woken(signals.wake(), 0)) << "taken";

  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
  ASSERT_TRUE(Woken(signals.wake(), 5000));
  EXPECT_EQ(signals.take(), 2);
  EXPECT_EQ(signals.latest(), SIGINT);
}

TEST(StopSignals, OnlyOneAtATime) {
  StopSignals signals;
  EXPECT_THROW(StopSignals(), std::logic_error);
}

}  // namespace
}  // namespace razezi::cli
