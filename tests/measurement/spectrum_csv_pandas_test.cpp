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

}  // namespace
}  // namespace razezi::test
