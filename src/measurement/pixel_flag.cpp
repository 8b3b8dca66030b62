/*
 * Gives each pixel flag the name the spectrum files write in their flag column, and an empty name
 * for a pixel without one.
 */
#include "measurement/pixel_flag.h"

namespace razezi {

std::string_view FlagName(PixelFlag flag) {
  switch (flag) {
    case PixelFlag::None:
      return "";
    case PixelFlag::Saturated:
      return "saturated";
    case PixelFlag::ReferenceAtDark:
      return "reference_at_dark";
    case PixelFlag::SampleAtDark:
      return "sample_at_dark";
    case PixelFlag::NotRecorded:
      return "not_recorded";
  }
  return "";
}

}  // namespace razezi
