/*
 * Tests StopSignals on POSIX by raising signals in this same process and looking at what the
 * object exposes: its wake descriptor, the count take() returns, the latest signal, and the
 * handlers installed for SIGINT and SIGTERM. Each test builds its own StopSignals. The last test
 * puts both signals back to their default handling before it ends.
 */
#include "cli/stop_signals.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>

namespace razezi::cli {
namespace {

// Polls with a timeout of zero, so this only looks and never waits: true just when something is
// waiting to be read on the descriptor.
bool Readable(WakeHandle fd) {
  pollfd watched{static_cast<int>(fd), POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1;
}

// Passing null as the new action reads the installed handler without changing it.
void (*HandlerOf(int signal))(int) {
  struct sigaction current {};
  ::sigaction(signal, nullptr, &current);
  return current.sa_handler;
}

TEST(StopSignals, CountsEachSignalAndWakesTheLoop) {
  StopSignals signals;
  EXPECT_FALSE(Readable(signals.wake()));

  // std::raise runs the handler before it returns, so the wake is already readable on the next
  // line.
  std::raise(SIGTERM);
  EXPECT_TRUE(Readable(signals.wake()));
  EXPECT_EQ(signals.take(), 1);
  EXPECT_EQ(signals.latest(), SIGTERM);
  EXPECT_FALSE(Readable(signals.wake())) << "taken";

  std::raise(SIGINT);
  EXPECT_EQ(signals.take(), 2);
  EXPECT_EQ(signals.latest(), SIGINT);
}

// Should the loop no longer answer, a third signal must still end the
// process.
TEST(StopSignals, SecondSignalPutsTheDefaultHandlingBack) {
  StopSignals signals;
  std::raise(SIGINT);
  // After one signal the handlers stay in place, so a second request still reaches StopSignals.
  EXPECT_NE(HandlerOf(SIGINT), SIG_DFL);
  EXPECT_NE(HandlerOf(SIGTERM), SIG_DFL);

  std::raise(SIGINT);
  EXPECT_EQ(HandlerOf(SIGINT), SIG_DFL);
  EXPECT_EQ(HandlerOf(SIGTERM), SIG_DFL);
}

void Custom(int) {}

// The ignored and custom handlers are installed before construction. This checks that StopSignals
// keeps SIG_IGN on SIGINT, replaces the custom SIGTERM handler while it lives, and restores both
// when destroyed.
TEST(StopSignals, LeavesAnIgnoredSignalIgnoredAndRestoresWhatWasThere) {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, Custom);
  {
    StopSignals signals;
    EXPECT_EQ(HandlerOf(SIGINT), SIG_IGN);
    std::raise(SIGINT);
    EXPECT_EQ(signals.take(), 0);
    EXPECT_NE(HandlerOf(SIGTERM), &Custom);
  }
  EXPECT_EQ(HandlerOf(SIGINT), SIG_IGN);
  EXPECT_EQ(HandlerOf(SIGTERM), &Custom);
  // Resets both signals to their defaults so that later tests in this process start from them.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

}  // namespace
}  // namespace razezi::cli
