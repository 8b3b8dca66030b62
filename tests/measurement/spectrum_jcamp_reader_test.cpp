// The JCAMP-DX file through a reader that no one here wrote: the npm package
// jcampconverter, which tools/install-deps puts into build/node. It reads no
// data from ##XYPOINTS=(XY..XY), though the standard allows that form, and
// reads the same pairs under ##PEAK TABLE=(XY..XY): the user guide tells a
// user of such a reader to rename the label. Both halves are held here, so
// that a new version of the reader that changes either shows in the guide.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_output.h"
#include "platform/utf8_path.h"
#include "spectrum_fixture.h"
#include "temp_dir.h"

namespace razezi::test {
namespace {

// Prints, for each file, the number of points read and then each point's x
// and y on a line of their own.
constexpr const char* Script = R"(const { convert } = require('jcampconverter');
const fs = require('fs');
for (const file of process.argv.slice(2)) {
  const spectra = convert(fs.readFileSync(file, 'utf8')).flatten[0].spectra;
  const data = spectra.length ? spectra[0].data : { x: [], y: [] };
  console.log(data.x.length);
  for (let i = 0; i < data.x.length; ++i) console.log(data.x[i] + ' ' + data.y[i]);
}
)";

double Number(const std::string& text) {
  double value = std::nan("");
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

TEST(SpectrumJcamp, AReaderNoOneHereWroteReadsEveryPairUnderAPeakTableLabelToTheBit) {
  TempDir dir;
  ExportFixture fixture;
  const SpectrumExport spectrum = fixture.make(DisplayMode::Absorbance, 2);
  const std::string jcamp = SpectrumJcamp(spectrum);
  std::string renamed = jcamp;
  const std::size_t label = renamed.find("##XYPOINTS=");
  ASSERT_NE(label, std::string::npos);
  renamed.replace(label, std::strlen("##XYPOINTS="), "##PEAK TABLE=");
  WriteText(dir / "as-written.jdx", jcamp);
  WriteText(dir / "peak-table.jdx", renamed);
  WriteText(dir / "read.js", Script);

  const std::string out = CommandOutput(
      "NODE_PATH=" RAZEZI_NODE_MODULES " node " + Utf8FromPath(dir / "read.js") + " " +
      Utf8FromPath(dir / "as-written.jdx") + " " + Utf8FromPath(dir / "peak-table.jdx"));
  const std::vector<std::string> lines = Lines(out);
  ASSERT_GE(lines.size(), 2u) << out << "(tools/install-deps installs the reader)";
  EXPECT_EQ(lines[0], "0") << "the reader now reads XYPOINTS: the user guide says it does not";

  // The pairs as written, each number read as the double its text gives.
  const std::vector<std::string> ours = Lines(jcamp);
  auto pair = std::find(ours.begin(), ours.end(), "##XYPOINTS=(XY..XY)");
  ASSERT_NE(pair, ours.end());
  std::vector<std::vector<std::string>> written;
  for (++pair; pair != ours.end() && !pair->starts_with("##"); ++pair) {
    written.push_back(Fields(*pair));
  }
  ASSERT_EQ(lines[1], std::to_string(written.size())) << out;
  ASSERT_EQ(lines.size(), 2 + written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    std::string read = lines[2 + i];
    const std::vector<std::string> xy = Fields(read.replace(read.find(' '), 1, ","));
    ASSERT_EQ(Number(xy[0]), Number(written[i][0])) << lines[2 + i];
    ASSERT_EQ(Number(xy[1]), Number(written[i][1])) << lines[2 + i];
  }
}

}  // namespace
}  // namespace razezi::test
