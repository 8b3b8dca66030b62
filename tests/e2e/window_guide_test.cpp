// The user guide's example of reading a recording with Python and NumPy, run
// as the guide prints it on a recording that the window made.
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

// The guide's one Python block, as a reader would copy it.
std::string PythonExample() {
  const std::string guide = Contents(PathFromUtf8(RAZEZI_USER_GUIDE));
  const std::string opening = "```python\n";
  const std::size_t start = guide.find(opening);
  if (start == std::string::npos) return {};
  const std::size_t body = start + opening.size();
  const std::size_t end = guide.find("\n```", body);
  if (end == std::string::npos) return {};
  if (guide.find(opening, end) != std::string::npos) {
    ADD_FAILURE() << "the guide has more than one Python block";
  }
  return guide.substr(body, end - body + 1);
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
  const std::string example = PythonExample();
  ASSERT_FALSE(example.empty()) << "no Python block in " << RAZEZI_USER_GUIDE;
  const std::filesystem::path script = dir / "read_ep.py";
  std::ofstream(script) << example;

  start();
  ASSERT_FALSE(HasFatalFailure());
  const std::filesystem::path record = recordSeries("run", "3");
  ASSERT_EQ(std::filesystem::file_size(record), 3 * episodic::RecordBytes) << person.transcript();
  // A torn piece at the end, as a write cut short leaves it, is no record.
  std::ofstream(record, std::ios::binary | std::ios::app) << "torn";

  QProcess python;
  python.start(RAZEZI_PYTHON,
               {QString::fromStdString(script.string()), QString::fromStdString(record.string())});
  ASSERT_TRUE(python.waitForFinished(60'000)) << "python did not end";
  const std::string output = python.readAllStandardOutput().toStdString();
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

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

}  // namespace
}  // namespace razezi::e2e
