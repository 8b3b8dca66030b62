/*
 * Writes one line to `err` for each kind of flagged pixel in a processed spectrum, using the
 * counts from CountFlags.
 */
#include "cli/spectrum_report.h"

#include <ostream>
#include <string_view>

#include "cli/command.h"

namespace razezi::cli {

void ReportFlags(std::ostream& err, const ProcessedSpectrum& spectrum) {
  const FlagCounts counts = CountFlags(spectrum);
  const auto line = [&err](int pixels, std::string_view why) {
    // A kind with no pixels prints nothing; a count of 1 reads "pixel" and any other count
    // "pixels".
    if (pixels == 0) return;
    err << ToolName << ": " << pixels << (pixels == 1 ? " pixel " : " pixels ") << why << '\n';
  };
  line(counts.saturated, "saturated");
  line(counts.referenceAtDark, "with the reference at or below the dark");
  line(counts.sampleAtDark, "with the sample at or below the dark");
  err.flush();
}

}  // namespace razezi::cli
