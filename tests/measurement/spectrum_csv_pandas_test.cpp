// The spectrum CSV as the user guide has pandas load it: the columns by name,
// numbers as numbers and every one to the bit, a flagged value as NaN beside
// its flag.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "command_output.h"
#include "platform/utf8_path.h"
#include "spectrum_fixture.h"
#include "temp_dir.h"

namespace razezi::test {
namespace {

constexpr const char* Script = R"(import sys
import pandas as pd

table = pd.read_csv(sys.argv[1], comment='#', float_precision='round_trip')
print(",".join(table.columns))
print(len(table))
print(all(pd.api.types.is_numeric_dtype(table[c]) for c in table.columns if c != "flag"))
print(table["transmittance_percent"].isna().sum())
print(table["counts"].isna().sum())
print(sorted(table["flag"].fillna("").value_counts().to_dict().items()))
print(repr(table["counts"][1]))
# Every number as Python's correctly rounded float() reads the file's text.
rows = [line.rstrip("\n").split(",") for line in open(sys.argv[1]) if not line.startswith("#")]
off = sum(1 for r, row in enumerate(rows[1:]) for c, text in enumerate(row[:-1])
          if text and float(text) != table.iloc[r, c])
print(off)
)";

TEST(SpectrumCsv, PandasReadsItAsItIsWithFlaggedValuesMissing) {
  TempDir dir;
  ExportFixture fixture;
  const SpectrumExport spectrum = fixture.make(DisplayMode::Transmittance, 0);
  WriteText(dir / "spectrum.csv", SpectrumCsv(spectrum));
  WriteText(dir / "read.py", Script);

  const FlagCounts flags = CountFlags(*spectrum.processed);
  // Read back to the bit: Python's repr is the shortest text as well.
  char counts[40];
  *std::to_chars(counts, counts + sizeof counts - 1, fixture.sample.counts.mean[1]).ptr = '\0';
  // The transmittance at or below the dark stands as the number it is.
  const std::string expected =
      "pixel,wavelength_nm,counts,max_counts,dark,reference,transmittance_percent,flag\n"
      "2051\nTrue\n" +
      std::to_string(flags.saturated + flags.referenceAtDark) + "\n2\n[('', " +
      std::to_string(PixelCount - flags.saturated - 2) +
      "), ('reference_at_dark', 1), ('sample_at_dark', 1), ('saturated', " +
      std::to_string(flags.saturated) + ")]\n" + counts + "\n0\n";
  // Debian's own Python, whose pandas tools/install-deps installs.
  EXPECT_EQ(CommandOutput("/usr/bin/python3 " + Utf8FromPath(dir / "read.py") + " " +
                          Utf8FromPath(dir / "spectrum.csv")),
            expected);
}

// The user guide's own snippet for the spectrum CSV, as it stands there
// (its indented block under "### The CSV"), run on an absorbance file.
TEST(SpectrumCsv, TheGuidesPandasSnippetRunsAsItStands) {
  const std::string guide = ReadText(PathFromUtf8(RAZEZI_USER_GUIDE));
  const std::size_t section = guide.find("\n### The CSV\n");
  ASSERT_NE(section, std::string::npos);
  const std::size_t first = guide.find("\n    import pandas as pd\n", section);
  ASSERT_NE(first, std::string::npos) << "no pandas snippet under The CSV";
  std::string snippet;
  for (std::size_t at = first + 1; guide.compare(at, 4, "    ") == 0;) {
    const std::size_t end = guide.find('\n', at);
    snippet += guide.substr(at + 4, end + 1 - at - 4);
    at = end + 1;
  }
  ASSERT_NE(snippet.find("float_precision"), std::string::npos) << snippet;

  TempDir dir;
  ExportFixture fixture;
  const SpectrumExport spectrum = fixture.make(DisplayMode::Absorbance, 0);
  WriteText(dir / "absorbance.csv", SpectrumCsv(spectrum));
  WriteText(dir / "snippet.py", snippet);
  const FlagCounts flags = CountFlags(*spectrum.processed);
  const int valid = PixelCount - flags.saturated - flags.referenceAtDark - flags.sampleAtDark;
  const std::string out =
      CommandOutput("cd " + Utf8FromPath(dir.path()) + " && /usr/bin/python3 snippet.py");
  EXPECT_NE(out.find("[" + std::to_string(valid) + " rows x 2 columns]"), std::string::npos)
      << snippet << "printed:\n"
      << out;
}

}  // namespace
}  // namespace razezi::test
