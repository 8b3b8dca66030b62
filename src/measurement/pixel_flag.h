#pragma once

#include <cstdint>
#include <string_view>

namespace razezi {

// Why a pixel of a processed spectrum holds no value. A pixel is either a
// number or one of these, never a number made up to stand in for one.
enum class PixelFlag : std::uint8_t {
  None,
  Saturated,        // the sample, dark or reference reached full scale
  ReferenceAtDark,  // R - D <= 0: no ratio exists
  SampleAtDark,     // S - D <= 0: no absorbance exists
};

// The flag as the files name it: "", "saturated", "reference_at_dark",
// "sample_at_dark".
std::string_view FlagName(PixelFlag flag);

}  // namespace razezi
