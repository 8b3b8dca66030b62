#pragma once

#include <span>
#include <string_view>

namespace razezi {

// A calibration lamp's emission lines as the identification knows them:
// wavelengths in air, in nanometres, in increasing order. Air wavelengths
// are what line tables and lamp makers quote for the visible and near
// infrared, and what the virtual instrument's lamp shows.
struct LampLineTable {
  std::string_view name;
  std::span<const double> wavelengthsNm;
};

// The mercury-argon pen lamp: the lines such a lamp shows between the near
// ultraviolet and 1 µm. Tried first.
LampLineTable MercuryArgonLines();
// A neon lamp: the second choice, when the mercury-argon lines do not fit.
LampLineTable NeonLines();

}  // namespace razezi
