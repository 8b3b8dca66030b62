// The user guide's razezi-ep examples as a reader types them: every
// "$ razezi-ep" line of docs/USER_GUIDE.md whose output neither the clock nor
// the lamp decides is run, in the guide's order, in one folder, and must
// print what the guide shows under it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conversion_fixtures.h"
#include "datafiles/episodic_format.h"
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

}  // namespace
}  // namespace razezi::test
