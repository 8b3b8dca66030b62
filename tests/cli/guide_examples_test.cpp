// The user guide's razezi-ep examples as a reader types them: every
// "$ razezi-ep" line of docs/USER_GUIDE.md whose output neither the clock nor
// the lamp decides is run, in the guide's order, in one folder, and must
// print what the guide shows under it. Its pandas example of a recording
// and its description is run on a recording of razezi-ep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "conversion_fixtures.h"
#include "datafiles/episodic_format.h"
#include "platform/utf8_path.h"
#include "record_tool_fixture.h"
#include "temp_dir.h"
#include "tool_process.h"

namespace razezi::test {
namespace {

using namespace std::chrono_literals;

struct Example {
  std::vector<std::string> arguments;  // after "razezi-ep"
  std::string output;                  // the lines the guide shows under it
};

std::vector<Example> GuideExamples() {
  std::ifstream guide(RAZEZI_USER_GUIDE);
  const std::string prompt = "    $ razezi-ep ";
  std::vector<Example> examples;
  bool open = false;
  for (std::string line; std::getline(guide, line);) {
    if (line.starts_with(prompt)) {
      Example example;
      std::istringstream words(line.substr(prompt.size()));
      for (std::string word; words >> word;) example.arguments.push_back(word);
      examples.push_back(example);
      open = true;
    } else if (open && line.starts_with("    ") && !line.starts_with("    $")) {
      examples.back().output += line.substr(4) + "\n";
    } else {
      open = false;
    }
  }
  return examples;
}

// A copy of the recording whose c3 fails the program's check, as the guide's
// "odd.EP1" does.
void WriteOddCopy(const std::filesystem::path& recording, const std::filesystem::path& odd) {
  std::string bytes = FileText(recording);
  const float c3 = 100;
  ASSERT_GE(bytes.size(), episodic::RecordBytes);
  std::memcpy(bytes.data() + 4 * episodic::C3Slot, &c3, sizeof c3);
  WriteFile(odd, bytes);
}

TEST(UserGuide, RazeziEpExamplesPrintWhatTheGuideShows) {
  TempDir dir;
  int run = 0;
  for (const Example& example : GuideExamples()) {
    const std::string& command = example.arguments.front();
    // Times, dates and the lamp's lines differ from run to run.
    if (command == "info" || command == "calibrate") continue;
    std::string line;
    for (const std::string& word : example.arguments) line += " " + word;
    SCOPED_TRACE("razezi-ep" + line);
    if (line.find(" odd.EP1") != std::string::npos) WriteOddCopy(dir / "run.EP1", dir / "odd.EP1");

    ToolOptions options;
    options.arguments = example.arguments;
    options.environment = {SettingsFolderSetting(dir / "config")};
    const Finished done = RunToEnd(dir.path(), options, 60s);

    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out, example.output);
    ++run;
  }
  // record, convert --skip, convert --csv and convert --coefficients at least.
  EXPECT_GE(run, 4);
}

// The Python block under the guide's heading `heading`, as a reader copies
// it; empty when there is none.
std::string PythonBlockUnder(const std::string& heading) {
  std::ifstream guide(RAZEZI_USER_GUIDE, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(guide), {}};
  const std::string opening = "```python\n";
  const std::size_t section = text.find("\n" + heading + "\n");
  const std::size_t start = text.find(opening, section);
  if (section == std::string::npos || start == std::string::npos) return {};
  const std::size_t body = start + opening.size();
  const std::size_t end = text.find("\n```", body);
  // A block of a later section is not this one's.
  if (end == std::string::npos || text.find("\n## ", section + 1) < start) return {};
  return text.substr(body, end - body + 1);
}

// "2026-12-17T22:53:56.517Z" as pandas prints the Timestamp it reads.
std::string PandasTime(const std::string& utc) {
  return utc.substr(0, 10) + " " + utc.substr(11, 12) + "000+00:00";
}

TEST(UserGuide, PandasExampleReadsARecordingWithItsDescription) {
  const std::string example = PythonBlockUnder("## A recording and its description in pandas");
  ASSERT_FALSE(example.empty()) << "no pandas example of a recording in " << RAZEZI_USER_GUIDE;
  TempDir dir;
  WriteFile(dir / "read_series.py", example);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"record", "run", "--episodes", "3", "--delay", "200"},
        std::vector<std::string>{"convert", "run.EP1", "--csv", "--times", "iso"}}) {
    ToolOptions options;
    options.arguments = arguments;
    options.environment = {SettingsFolderSetting(dir / "config")};
    const Finished done = RunToEnd(dir.path(), options, EndBound);
    ASSERT_EQ(done.status, 0) << arguments.front() << ": " << done.err;
  }

  // Debian's own Python, whose pandas tools/install-deps installs.
  const std::vector<std::string> lines =
      Lines(CommandOutput("/usr/bin/python3 " + Utf8FromPath(dir / "read_series.py") + " " +
                          Utf8FromPath(dir / "run.EP1")));
  ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
  const nlohmann::json description = nlohmann::json::parse(FileText(dir / "run.EP1.json"));
  EXPECT_EQ(lines[0], "instrument: virtual, scan time 100 ms");
  EXPECT_EQ(lines[1], "records: 3, ended: completed");
  EXPECT_EQ(lines[2], "started: " + PandasTime(description["start_utc"]));

  // Each row's time is the start and the record's time stamp, to the
  // millisecond, rising by the delay and a scan.
  const RecordFileContents file = ReadRecords(dir / "run.EP1");
  ASSERT_EQ(file.records.size(), 3u);
  std::string stamps;
  for (const Record& record : file.records) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " %.3f", record[0] / 1000.0);
    stamps += seconds;
  }
  EXPECT_EQ(lines[3], "seconds from the start:" + stamps);
  EXPECT_GE(file.records[2][0] - file.records[1][0], 200.0F);

  // The lamp's brightest line: one of the strong ones.
  const double nm = std::atof(lines[4].c_str() + lines[4].rfind(": ") + 2);
  const double strong[] = {435.833, 546.074, 763.511, 811.531};
  EXPECT_TRUE(std::any_of(std::begin(strong), std::end(strong), [nm](double line) {
    return std::fabs(line - nm) < 1.0;
  })) << lines[4];

  // process's kinetics table in the place of convert's: the same rows from
  // the same start (the recording serves as its own dark).
  ToolOptions options;
  options.arguments = {"process", "--dark", "run.EP1", "--mode",     "dark-corrected",
                       "--times", "iso",    "run.EP1", "run.EP1.csv"};
  options.environment = {SettingsFolderSetting(dir / "config")};
  const Finished processed = RunToEnd(dir.path(), options, EndBound);
  ASSERT_EQ(processed.status, 0) << processed.err;
  const std::vector<std::string> kinetics =
      Lines(CommandOutput("/usr/bin/python3 " + Utf8FromPath(dir / "read_series.py") + " " +
                          Utf8FromPath(dir / "run.EP1")));
  ASSERT_EQ(kinetics.size(), 5u) << testing::PrintToString(kinetics);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(kinetics[i], lines[i]);
}

}  // namespace
}  // namespace razezi::test
