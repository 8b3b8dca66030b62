// The user guide's examples of reading a recording with Python (NumPy) and
// its table with pandas, run as the guide prints them on a recording that
// the window made.
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "datafiles/episodic_format.h"
#include "platform/utf8_path.h"
#include "window_fixture.h"

namespace razezi::e2e {
namespace {

// The guide's Python blocks, in order, as a reader would copy them: the
// NumPy example, then the pandas one, each run by a test below, then the
// pandas one of a recording and its description, which
// tests/cli/guide_examples_test.cpp runs on a recording of razezi-ep.
constexpr std::size_t PythonBlocks = 3;

std::string PythonExample(std::size_t index) {
  const std::string guide = Contents(PathFromUtf8(RAZEZI_USER_GUIDE));
  const std::string opening = "```python\n";
  std::vector<std::string> blocks;
  for (std::size_t start = guide.find(opening); start != std::string::npos;
       start = guide.find(opening, start)) {
    const std::size_t body = start + opening.size();
    const std::size_t end = guide.find("\n```", body);
    if (end == std::string::npos) break;
    blocks.push_back(guide.substr(body, end - body + 1));
    start = end;
  }
  if (blocks.size() != PythonBlocks) {
    ADD_FAILURE() << "the guide has " << blocks.size() << " Python blocks, the tests run "
                  << PythonBlocks;
  }
  return index < blocks.size() ? blocks[index] : std::string();
}

// Runs `script` with `argument`; its standard output, or a failure.
std::string RunPython(const std::filesystem::path& script, const std::filesystem::path& argument) {
  QProcess python;
  python.start(RAZEZI_PYTHON, {QString::fromStdString(script.string()),
                               QString::fromStdString(argument.string())});
  if (!python.waitForFinished(60'000)) {
    ADD_FAILURE() << "python did not end";
    return {};
  }
  if (python.exitCode() != 0) {
    ADD_FAILURE() << python.readAllStandardError().toStdString();
    return {};
  }
  return python.readAllStandardOutput().toStdString();
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class UserGuide : public WindowTest {};

TEST_F(UserGuide, PythonExampleReadsARecordingOfTheWindow) {
  ASSERT_TRUE(std::filesystem::exists(PathFromUtf8(RAZEZI_PYTHON)))
      << RAZEZI_PYTHON << " is missing: tools/install-deps installs python3-numpy";
  const std::string example = PythonExample(0);
  ASSERT_FALSE(example.empty()) << "no Python block in " << RAZEZI_USER_GUIDE;
  const std::filesystem::path script = dir / "read_ep.py";
  std::ofstream(script) << example;

  start();
  ASSERT_FALSE(HasFatalFailure());
  const std::filesystem::path record = recordSeries("run", "3");
  ASSERT_EQ(std::filesystem::file_size(record), 3 * episodic::RecordBytes) << person.transcript();
  // A torn piece at the end, as a write cut short leaves it, is no record.
  std::ofstream(record, std::ios::binary | std::ios::app) << "torn";

  const std::string output = RunPython(script, record);
  ASSERT_FALSE(HasFailure());

  const std::vector<std::string> lines = LinesOf(output);
  ASSERT_EQ(lines.size(), 7u) << output;
  EXPECT_EQ(lines[0], "episodes requested: 3");
  EXPECT_EQ(lines[1], "records: 3");
  EXPECT_EQ(lines[2], "delay: 0 ms");
  EXPECT_TRUE(lines[3].starts_with("started: 20")) << lines[3];
  EXPECT_EQ(lines[4], "c1=0.34536 c2=3.2e-05 c3=337.6");

  // The time stamps the program wrote, each after the one before.
  std::istringstream stamps(lines[5].substr(lines[5].find(':') + 1));
  std::vector<double> ms;
  for (double t; stamps >> t;) ms.push_back(t);
  ASSERT_EQ(ms.size(), 3u) << lines[5];
  EXPECT_EQ(ms[0], 0);
  EXPECT_GT(ms[1], 0);
  EXPECT_GT(ms[2], ms[1]);

  // The lamp's brightest line: one of the strong ones.
  const std::size_t at = lines[6].rfind(", ");
  ASSERT_NE(at, std::string::npos) << lines[6];
  const double nm = std::atof(lines[6].c_str() + at + 2);
  const double strong[] = {435.833, 546.074, 763.511, 811.531};
  EXPECT_TRUE(std::any_of(std::begin(strong), std::end(strong), [nm](double line) {
    return std::fabs(line - nm) < 1.0;
  })) << lines[6];
}

TEST_F(UserGuide, PandasExampleReadsTheCsvOfARecordingOfTheWindow) {
  const std::string example = PythonExample(1);
  ASSERT_FALSE(example.empty()) << "no pandas block in " << RAZEZI_USER_GUIDE;
  const std::filesystem::path script = dir / "read_csv.py";
  std::ofstream(script) << example;

  start();
  ASSERT_FALSE(HasFatalFailure());
  const std::filesystem::path record = recordSeries("run", "3");
  QProcess convert;
  convert.setWorkingDirectory(QString::fromStdString(dir.path().string()));
  convert.start(RAZEZI_EP, {"convert", "--csv", QString::fromStdString(record.string())});
  ASSERT_TRUE(convert.waitForFinished(60'000));
  ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();

  const std::string output = RunPython(script, PathFromUtf8(Utf8FromPath(record) + ".csv"));
  ASSERT_FALSE(HasFailure());
  const std::vector<std::string> lines = LinesOf(output);
  ASSERT_EQ(lines.size(), 4u) << output;
  EXPECT_EQ(lines[0], "records: 3");
  EXPECT_TRUE(lines[1].starts_with("wavelengths: 337.6 to 1180.")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("time stamps (s): 0 0.")) << lines[2];
  // The lamp's brightest line: one of the strong ones.
  const double nm = std::atof(lines[3].c_str() + lines[3].rfind(": ") + 2);
  const double strong[] = {435.833, 546.074, 763.511, 811.531};
  EXPECT_TRUE(std::any_of(std::begin(strong), std::end(strong), [nm](double line) {
    return std::fabs(line - nm) < 1.0;
  })) << lines[3];
}

}  // namespace
}  // namespace razezi::e2e
