#pragma once

#include <string>

#include "core/unit.h"

namespace razezi {

// Which dark or reference the window measures with, for the Measure menu,
// so that one taken yesterday is never used unseen: when it was taken, in
// local time (its time of day when taken today, its date too when taken on
// another day), its scan time and its N. "Dark in force: 09:14, 100 ms,
// N 16", "Reference in force: 2026-12-17 16:02, 100 ms, N 16", "No dark in
// force".
std::string InForceText(const Unit& unit, StoredRole role);

}  // namespace razezi
