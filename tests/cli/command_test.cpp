/*
 * Tests Dispatch, which reads the command name after the program name and runs the registered
 * command with the remaining arguments and the given streams. A UsageError becomes one line on err
 * with status ExitUsage. Two commands are registered at namespace scope through
 * CommandRegistration. The probe command records its calls in globals, which Dispatched resets
 * before each dispatch so tests can read them afterwards. --help lists commands by name, --version
 * prints Version without running anything, and a help flag after a command name shows that
 * command's usage unless it follows "--".
 */
#include "cli/command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/version.h"

namespace razezi::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What the probe command was run with, latest run.
std::vector<std::string> probeArguments;
// Stays 0 when Dispatch never calls the probe.
int probeRuns = 0;

int RunProbe(const Invocation& call) {
  ++probeRuns;
  probeArguments.assign(call.arguments.begin(), call.arguments.end());
  if (!call.arguments.empty() && call.arguments.front() == "bad") {
    // Dispatch turns this into a line naming the command and pointing at its --help.
    throw UsageError("'bad' is no good");
  }
  call.out << "probed\n";
  // A distinctive status, so tests can see the command's return value pass straight through.
  return 7;
}

// Registered the way every command registers, in one line.
const CommandRegistration probe{{"probe", "check the dispatcher", "usage: probe ARGS\n", RunProbe}};
// Registered after probe yet listed before it, which shows the list is in name order.
const CommandRegistration another{
    {"another", "come first in the list", "usage: another\n", [](const Invocation&) { return 0; }}};

struct Result {
  int status;
  std::string out, err;
};

Result Dispatched(std::vector<std::string_view> arguments) {
  // Stands in for the program name that Dispatch skips.
  arguments.insert(arguments.begin(), "razezi-ep");
  probeRuns = 0;
  probeArguments.clear();
  std::ostringstream out, err;
  const int status = Dispatch(arguments, out, err, false);
  return {status, out.str(), err.str()};
}

TEST(Dispatch, RunsTheNamedCommandWithTheArgumentsAfterItsName) {
  const Result result = Dispatched({"probe", "a", "--x=1"});

  EXPECT_EQ(result.status, 7);
  EXPECT_EQ(result.out, "probed\n");
  EXPECT_THAT(probeArguments, ElementsAre("a", "--x=1"));
}

TEST(Dispatch, HelpListsEveryRegisteredCommandByName) {
  const Result result = Dispatched({"--help"});

  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.out, HasSubstr("  another  come first in the list\n"
                                    "  probe    check the dispatcher\n"));
  EXPECT_EQ(result.err, "");
}

TEST(Dispatch, VersionPrintsTheProjectsVersionAndRunsNothing) {
  const Result result = Dispatched({"--version"});

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "razezi-ep " + std::string(Version) + "\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(probeRuns, 0);
  // std::regex: GoogleTest's own regular expressions on Windows know no
  // brackets.
  EXPECT_TRUE(std::regex_match(std::string(Version), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")))
      << Version;
}

TEST(Dispatch, HelpAnywhereBeforeDoubleDashShowsTheCommandsUsageInstead) {
  for (const std::vector<std::string_view>& arguments : std::vector<std::vector<std::string_view>>{
           {"probe", "--help"}, {"probe", "x", "-h"}, {"probe", "bad", "--help"}}) {
    const Result result = Dispatched(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "usage: probe ARGS\n");
    EXPECT_EQ(probeRuns, 0);
  }

  // After "--", a help flag is an ordinary argument, and "--" itself reaches the command too.
  const Result afterDoubleDash = Dispatched({"probe", "--", "--help"});
  EXPECT_EQ(afterDoubleDash.status, 7);
  EXPECT_THAT(probeArguments, ElementsAre("--", "--help"));
}

TEST(Dispatch, UsageErrorsAreOneLineWithStatus2) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string line;
  };
  for (const Case& c : {
           Case{{}, "razezi-ep: no command given (see 'razezi-ep --help')\n"},
           Case{{"probes"}, "razezi-ep: unknown command 'probes' (see 'razezi-ep --help')\n"},
           Case{{"bad"}, "razezi-ep: unknown command 'bad' (see 'razezi-ep --help')\n"},
           Case{{"probe", "bad"},
                "razezi-ep probe: 'bad' is no good (see 'razezi-ep probe --help')\n"},
       }) {
    const Result result = Dispatched(c.arguments);
    // Every usage error must leave stdout empty and exit with ExitUsage.
    EXPECT_EQ(result.status, ExitUsage);
    EXPECT_EQ(result.err, c.line);
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace razezi::cli
