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
  // The pixel has no count in its record: the header record of a recording
  // keeps its fields where the first scan's pixels 1 to 8 would be. The
  // chain never sets it; it marks those cells of a processed recording.
  NotRecorded,
};

// The flag as the files name it: "", "saturated", "reference_at_dark",
// "sample_at_dark", "not_recorded".
std::string_view FlagName(PixelFlag flag);

}  // namespace razezi
