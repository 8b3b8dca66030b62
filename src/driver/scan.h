#pragma once

#include <array>

namespace razezi {

// A scan: one single-precision intensity per detector pixel 0 to 2050.
inline constexpr int PixelCount = 2051;
using Scan = std::array<float, PixelCount>;

// The converter's full scale: a pixel that reaches it has lost the top of
// whatever fell on it.
inline constexpr float FullScaleCounts = 4095;

}  // namespace razezi
