#pragma once

#include <array>

namespace razezi {

// A scan: one single-precision intensity per detector pixel 0 to 2050.
inline constexpr int PixelCount = 2051;
using Scan = std::array<float, PixelCount>;

}  // namespace razezi
