#include "platform/exit_hooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using razezi::ExitHooks;

TEST(ExitHooks, RunMostRecentFirstAndEachOnce) {
  ExitHooks hooks;
  std::string ran;
  hooks.install([&] { ran += 'a'; });
  hooks.install([&] { ran += 'b'; });
  hooks.run();
  hooks.run();
  EXPECT_EQ(ran, "ba");
}

TEST(ExitHooks, AHookInstalledWhileTheyRunStillRuns) {
  ExitHooks hooks;
  std::string ran;
  hooks.install([&] {
    ran += 'a';
    hooks.install([&] { ran += 'c'; });
  });
  hooks.run();
  EXPECT_EQ(ran, "ac");
}

// The program can end without returning from its event loop (the display
// goes, the session ends); the process exit must still shut the instrument
// down, and only the hooks not run yet.
TEST(ExitHooksDeathTest, TheProcessExitRunsTheHooksNotRunYet) {
  EXPECT_EXIT(
      {
        ExitHooks hooks;  // exit() leaves it in place, as it leaves the platform
        hooks.install([] { std::fputs("first", stderr); });
        hooks.run();
        hooks.install([] { std::fputs("second", stderr); });
        std::exit(3);
      },
      testing::ExitedWithCode(3), "^firstsecond$");
}

TEST(ExitHooksDeathTest, TheProcessExitRunsTheLatestHooksThatStillExist) {
  EXPECT_EXIT(
      {
        ExitHooks outer;
        outer.install([] { std::fputs("outer", stderr); });
        {
          ExitHooks inner;
          inner.install([] { std::fputs("inner", stderr); });
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^outer$");
}

}  // namespace
