#pragma once

#include <iosfwd>

#include "measurement/measurement_chain.h"

namespace razezi::cli {

// One line on `err` per flag that some pixels carry ("37 pixels
// saturated"); nothing for a spectrum without flags.
void ReportFlags(std::ostream& err, const ProcessedSpectrum& spectrum);

}  // namespace razezi::cli
