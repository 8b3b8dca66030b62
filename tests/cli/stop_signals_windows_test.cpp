#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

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

// The events a program cannot generate on its own console (closing it,
// logging off, shutting down), handed to the handlers as the system hands
// them: on a new thread running the process's dispatcher of console events.
HANDLE DeliverAsTheSystemDoes(DWORD type) {
  const auto dispatch = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
  if (dispatch == nullptr) return nullptr;
  return ::CreateThread(nullptr, 0, dispatch, reinterpret_cast<void*>(std::uintptr_t{type}), 0,
                        nullptr);
}

class StopSignalsEndingEvent : public testing::TestWithParam<DWORD> {};

// The system ends the process a few seconds after these, whatever it does:
// as a first request, the series ran on and the instrument stayed open.
TEST_P(StopSignalsEndingEvent, IsTheSecondRequestAtOnceAndHoldsTheProcessUntilTheLoopIsDone) {
  std::optional<StopSignals> signals(std::in_place);
  const HANDLE dispatch = DeliverAsTheSystemDoes(GetParam());
  ASSERT_NE(dispatch, nullptr) << ::GetLastError();
  ASSERT_TRUE(Woken(signals->wake(), 5000));
  EXPECT_EQ(signals->take(), 2);
  EXPECT_EQ(signals->latest(), SIGTERM);
  EXPECT_EQ(::WaitForSingleObject(dispatch, 200), DWORD{WAIT_TIMEOUT})
      << "returned to the system, which would end the process before the loop is done";

  signals.reset();
  EXPECT_EQ(::WaitForSingleObject(dispatch, 5000), DWORD{WAIT_OBJECT_0}) << "still held once done";
  ::CloseHandle(dispatch);
}

INSTANTIATE_TEST_SUITE_P(Events, StopSignalsEndingEvent,
                         testing::Values(CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT),
                         [](const testing::TestParamInfo<DWORD>& info) -> std::string {
                           switch (info.param) {
                             case CTRL_CLOSE_EVENT:
                               return "Close";
                             case CTRL_LOGOFF_EVENT:
                               return "Logoff";
                             default:
                               return "Shutdown";
                           }
                         });

TEST(StopSignals, OnlyOneAtATime) {
  StopSignals signals;
  EXPECT_THROW(StopSignals(), std::logic_error);
}

}  // namespace
}  // namespace razezi::cli
