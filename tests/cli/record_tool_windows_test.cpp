// razezi-ep on Windows: what only its console has.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>

#include "record_tool_fixture.h"

namespace razezi::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Windows ends a process a few seconds after its console closes, whatever
// it does. Closing it was a first request, which waited for the delay under
// way to run out: the process was ended first and the instrument left open.
TEST_F(RecordTool, ClosingTheConsoleEndsAtOnceKeepingTheRecordsAndClosingTheDriver) {
  ToolProcess tool(dir.path(), options({"record", "run", "--episodes", "1", "--delay", "60000"}));
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(awaitRecords(tool, "run.EP1", 1)) << tool.err();

  tool.signal(SIGTERM);
  const std::optional<int> status = tool.awaitEnd(20s);
  ASSERT_TRUE(status.has_value()) << "razezi-ep did not end when its console closed";

  EXPECT_THAT(tool.err(), HasSubstr("second signal"));
  const RecordFileContents file = ReadRecords(dir / "run.EP1");
  EXPECT_EQ(file.records.size(), 1u);
  EXPECT_EQ(file.tailBytes, 0u);
  EXPECT_EQ(closes(), 1);
}

}  // namespace
}  // namespace razezi::test
