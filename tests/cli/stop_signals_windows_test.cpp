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

// A console event goes to every process of a console: the test's events go
// to a console of its own, so that they reach no other program (the test
// runner's, which Ctrl+C would end) and so that there is one at all when the
// output goes to pipes. FreeConsole fails harmlessly when there is none.
void UseAConsoleOfItsOwn() {
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
}

// The console's events come on a thread of the system's: the wake is
// waited for, not looked at once.
TEST(StopSignals, CountsEachConsoleEventAndWakesTheLoop) {
  ASSERT_NO_FATAL_FAILURE(UseAConsoleOfItsOwn());
  StopSignals signals;
  EXPECT_FALSE(Woken(signals.wake(), 0));

  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
  ASSERT_TRUE(Woken(signals.wake(), 5000));
  EXPECT_EQ(signals.take(), 1);
  EXPECT_EQ(signals.latest(), SIGINT);
  EXPECT_FALSE(Woken(signals.wake(), 0)) << "taken";

  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
  ASSERT_TRUE(Woken(signals.wake(), 5000));
  EXPECT_EQ(signals.take(), 2);
  EXPECT_EQ(signals.latest(), SIGINT);
}

TEST(StopSignals, TakesCtrlBreakAsSigbreak) {
  ASSERT_NO_FATAL_FAILURE(UseAConsoleOfItsOwn());
  StopSignals signals;
  if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
    // Wine's consoles pass on Ctrl+C only.
    GTEST_SKIP() << "this console generates no Ctrl+Break (error " << ::GetLastError() << ")";
  }
  ASSERT_TRUE(Woken(signals.wake(), 5000));
  EXPECT_EQ(signals.take(), 1);
  EXPECT_EQ(signals.latest(), SIGBREAK);
}

TEST(StopSignals, OnlyOneAtATime) {
  StopSignals signals;
  EXPECT_THROW(StopSignals(), std::logic_error);
}

}  // namespace
}  // namespace razezi::cli
