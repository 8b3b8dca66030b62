// razezi-ep's recording where only POSIX gives the means: a file-size limit
// that cuts a write short, and a terminal for the progress line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/utf8_path.h"
#include "record_tool_fixture.h"

namespace razezi::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(RecordTool, WriteCutShortEndsWithTheSaveProblemAndWholeRecordsOnly) {
  ToolOptions limited = options({"record", "run", "--episodes", "5", "--witness", "w.txt"});
  limited.fileSizeLimit = 2 * RecordBytes + RecordBytes / 2;
  const Finished done = run(limited);

  EXPECT_NE(done.status, 0);
  EXPECT_NE(done.status, -1) << "it must exit, not die";
  EXPECT_THAT(done.err, HasSubstr("Episodic file save problem..."));
  EXPECT_THAT(done.out, Not(HasSubstr("Episode completed.")));
  EXPECT_EQ(std::filesystem::file_size(dir / "run.EP1"), 2 * RecordBytes);
  EXPECT_EQ(Lines(FileText(dir / "w.txt")).size(), 2u) << "two writes returned whole";
  EXPECT_EQ(closes(), 1);
  const nlohmann::json description = nlohmann::json::parse(FileText(dir / "run.EP1.json"));
  EXPECT_EQ(description["ended"], "failed");
  EXPECT_EQ(description["failure"], "Episodic file save problem...\nrun.EP1: Disk full");
  EXPECT_EQ(description["records_written"], 2);
}

// A POSIX file name is any bytes; JSON takes UTF-8 only. The description
// once failed to be written, and the series with it, under a "Hardware
// Interface Problem" with no record; info --json failed on such a name.
TEST_F(RecordTool, FaultGuardAFileNameThatIsNoUtf8IsRecordedAndDescribed) {
  const std::string latin1 = "Lauf-\xfc";  // "Lauf-ü" in ISO 8859-1
  const Finished done = run(options({"record", latin1, "--episodes", "2"}));
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(ReadRecords(dir / PathFromUtf8(latin1 + ".EP1")).records.size(), 2u);
  const std::string replaced = "Lauf-\xef\xbf\xbd.EP1";  // U+FFFD for the stray byte
  const nlohmann::json description =
      nlohmann::json::parse(FileText(dir / PathFromUtf8(latin1 + ".EP1.json")));
  EXPECT_EQ(description["record_file"], replaced);
  EXPECT_EQ(description["ended"], "completed");

  const Finished info = run(options({"info", "--json", latin1 + ".EP1"}));
  ASSERT_EQ(info.status, 0) << info.err;
  const nlohmann::json told = nlohmann::json::parse(info.out);
  EXPECT_EQ(told["file"], replaced);
  EXPECT_EQ(told["description"], description) << "read as this file's, not ignored";
  const Finished iso = run(options({"convert", "--csv", "--times", "iso", latin1 + ".EP1"}));
  EXPECT_EQ(iso.status, 0) << iso.err;
}

TEST_F(RecordTool, ShowsProgressOnATerminalAndClearsIt) {
  ToolOptions onTerminal = options({"record", "run", "--episodes", "3"});
  onTerminal.stderrOnTerminal = true;
  ToolProcess tool(dir.path(), onTerminal);
  const std::optional<int> status = tool.awaitEnd(EndBound);
  ASSERT_TRUE(status.has_value());

  EXPECT_EQ(ExitStatus(*status), 0);
  const std::string err = tool.err();
  EXPECT_THAT(err, HasSubstr("run.EP1: episode 1 of 3, next in 0.1 s"));
  EXPECT_THAT(err, HasSubstr("run.EP1: episode 2 of 3"));
  EXPECT_TRUE(err.ends_with("\r\x1b[K")) << "the line is cleared at the end";
  EXPECT_EQ(tool.out(), "run.EP1\nEpisode completed.\n");
}

}  // namespace
}  // namespace razezi::test
