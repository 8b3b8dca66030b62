#pragma once

#include <string>

#include "core/unit.h"

namespace razezi {

// Writes Spectrum to `fileName` as 2051 CR LF lines, one per pixel: the
// pixel's wavelength on the active channel, then its intensity. ScanBusy is
// held for the whole save and cleared at its end; a failure raises the
// IoError of its system error and leaves ScanBusy set.
void SaveSpectrumText(Unit& unit, const std::string& fileName);

}  // namespace razezi
