// razezi-ep's recording where only POSIX gives the means: a file-size limit
// that cuts a write short, and a terminal for the progress line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_output.h"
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

// What a script does with `info --json`, in Python: every time read by
// datetime.fromisoformat with its offset; the header's start within its
// uncertainty of the description's; the zone's IANA name giving the offset
// the description holds.
constexpr std::string_view InfoReader = R"py(
import json
import sys
from datetime import datetime, timedelta
from zoneinfo import ZoneInfo

told = json.load(open(sys.argv[1], encoding="utf-8"))
described = told["description"]
times = {
    "started": told["started"],
    "start_utc": described["start_utc"],
    "end_utc": described["end_utc"],
}
parsed = {}
for key, text in times.items():
    parsed[key] = datetime.fromisoformat(text)
    print(key, "offset" if parsed[key].utcoffset() is not None else "no offset")
gap = abs(parsed["started"] - parsed["start_utc"]).total_seconds()
print("started within uncertainty:", gap <= told["started_uncertainty_s"] + 1)
zone = ZoneInfo(described["time_zone_iana"])
offset = parsed["start_utc"].astimezone(zone).utcoffset()
sign = "-" if offset < timedelta(0) else "+"
minutes = abs(offset) // timedelta(minutes=1)
print(f"zone offset {sign}{minutes // 60:02d}:{minutes % 60:02d}")
print("outcome", told["outcome"], "after", told["first_to_last_s"] > 0)
)py";

TEST_F(RecordTool, InfoJsonTimesAreReadByPythonWithTheirOffsetAndZone) {
  // Three and a half hours west of UTC in winter, two and a half in summer:
  // "NST" or "NDT", which the abbreviation alone leaves ambiguous.
  const Finished done =
      run(options({"record", "run", "--episodes", "3", "--delay", "100"}, {"TZ=America/St_Johns"}));
  ASSERT_EQ(done.status, 0) << done.err;
  const Finished info = run(options({"info", "--json", "run.EP1"}));
  ASSERT_EQ(info.status, 0) << info.err;
  std::ofstream(dir / "info.json", std::ios::binary) << info.out;
  std::ofstream(dir / "read_info.py", std::ios::binary) << InfoReader;
  const nlohmann::json description = nlohmann::json::parse(FileText(dir / "run.EP1.json"));
  EXPECT_EQ(description["time_zone_iana"], "America/St_Johns");
  const std::string offset = description["utc_offset"];
  EXPECT_TRUE(offset == "-03:30" || offset == "-02:30") << offset;

  // Debian's own Python 3.11, whose fromisoformat reads "Z" too.
  const std::vector<std::string> lines =
      Lines(CommandOutput("/usr/bin/python3 " + Utf8FromPath(dir / "read_info.py") + " " +
                          Utf8FromPath(dir / "info.json")));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"started offset", "start_utc offset", "end_utc offset",
                                      "started within uncertainty: True", "zone offset " + offset,
                                      "outcome completed after True"}));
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
