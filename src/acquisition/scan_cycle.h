#pragma once

#include "core/unit.h"

namespace razezi {

// One tick of Timer1: a step of the delay between episodes, then a read of
// the driver unless ScanBusy is set. Handles every failure of the tick
// itself.
void DoScan(Unit& unit);

}  // namespace razezi
